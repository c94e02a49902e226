// The entry of an executable that links one folder library whole, with only
// the libraries it declares, so that a call into a folder it may not use fails
// to link. It is built, never run.
int main()
{
    return 0;
}
