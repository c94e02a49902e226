#include "platform/gtk/ExecutableInMemory.h"
#include "platform/gtk/GtkPlatform.h"
#include "platform/gtk/WebSandbox.h"
#include "startup/Startup.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

constexpr const char* kHelp
    = "Usage: qvzmenu\n"
      "Shows the menu in the folder this program is in: its start page qvz.htm,\n"
      "with the settings of autorun.inf, section [form], the splash picture\n"
      "qvz_splash.jpg, the theme file scin.sui and the music they name.\n"
      "It takes no arguments and reads nothing else; copy it into a menu folder\n"
      "and start it from there (or start the folder's autorun.sh).\n"
      "\n"
      "  --help     print this and exit\n"
      "  --version  print the version, and whether web pages run sandboxed here, and exit\n"
      "\n"
      "qvzmenu-check FOLDER tells what this program will do with a menu folder.\n"
      "Guide for menu authors: man qvzmenu, /usr/share/doc/qvzmenu/authoring.md\n";

// Only these two are answered, and only as the first argument: the launcher
// ignores any other argument, as a desktop may pass the file or folder it was
// started for.
bool answeredFirstArgument(int argc, char** argv)
{
    if (argc < 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs("qvzmenu " QVZ_VERSION "\n", stdout);
        // Whether pages would be shown in the web engine's sandbox here.
        qvz::gtk::WebSandboxProbe sandbox;
        std::printf("web sandbox: %s\n", qvz::gtk::describeWebSandbox(sandbox.verdict()).c_str());
        return true;
    }
    return false;
}

}

int main(int argc, char** argv)
{
    if (answeredFirstArgument(argc, argv))
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    // First of all, while the medium the launcher runs from is surely there:
    // a page of the executable read in later, after the disc or stick was
    // removed, would end the program with SIGBUS.
    qvz::gtk::keepExecutableInMemory();
    try {
        qvz::gtk::GtkPlatform platform;
        return qvz::Startup(platform.platform()).run();
    } catch (const std::exception& error) {
        // Only start-up before the event loop can get here; there is no
        // window left to report in.
        std::fprintf(stderr, "qvzmenu: %s\n", error.what());
        return 1;
    }
}
