#pragma once
// Keeps the launcher's own executable in memory, so that a medium pulled
// while the menu runs cannot crash it.
//
// The launcher runs from the disc or stick it belongs to, and the kernel maps
// its executable from there and reads each page in on first use, and again
// after memory pressure has dropped it. A page wanted after the medium is gone
// cannot be read, and the kernel answers with SIGBUS, which ends the program
// with a core. Every other file of the menu is read with read(), which fails
// with an error the program reports; the executable is the one file of the
// medium that is mapped.
//
// Supported: the executable's own file mappings, found in /proc/self/maps by
// the device and inode of the mapping that holds this code (so a start through
// the dynamic loader, where /proc/self/exe names the loader, is covered too),
// are locked into memory with mlock(). A SIGBUS handler writes one line and
// ends the program with the usual failure status, for a page that could not
// be locked.
// Missing: where the lock is refused (an RLIMIT_MEMLOCK below the executable's
// size, about 1 MB) the program runs as before, with the handler as its only
// guard; the private folder in $XDG_RUNTIME_DIR is not removed on SIGBUS (its
// next start removes it).

namespace qvz::gtk {

// Call first in main(), before any thread starts. Never fails: a lock that is
// refused leaves the program as it would be without it.
void keepExecutableInMemory();

}
