#include "platform/gtk/ExecutableInMemory.h"
#include "platform/gtk/GtkPlatform.h"
#include "startup/Startup.h"

#include <cstdio>
#include <exception>

int main()
{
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
