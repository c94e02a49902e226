#pragma once
// Process-wide workarounds, in one place: the program writes nothing but to
// memory and to a private folder in $XDG_RUNTIME_DIR, which goes with it.
//
// Each library that would write under the home folder is pointed elsewhere
// through the means it offers (an environment variable or a setting), and each
// line below says why. Environment variables must be set before any thread
// starts, so the constructor runs first in main(). Programs the menu starts
// get the environment the program was started with (launchEnvironment()), not
// these workarounds.
//
// The private folder is removed when the object goes, and when the program is
// ended by SIGTERM, SIGINT or SIGHUP: a thread of its own notices these at
// once, whatever holds the main loop, removes the folder and ends the program
// as the signal would have. A program killed outright (SIGKILL, a
// crash) leaves its folder behind; the next start removes every such folder
// whose process is gone, and the system clears $XDG_RUNTIME_DIR at logout.
// Without $XDG_RUNTIME_DIR the folder goes to /dev/shm, which is memory too.

#include <gio/gio.h>

#include <string>

namespace qvz::gtk {

class ProcessWorkarounds {
public:
    ProcessWorkarounds();
    ~ProcessWorkarounds();
    ProcessWorkarounds(const ProcessWorkarounds&) = delete;
    ProcessWorkarounds& operator=(const ProcessWorkarounds&) = delete;

    // The settings of GTK itself; once GTK has been initialised.
    void applyToToolkit();

private:
    std::string m_folder; // empty when none could be made
};

// The program's private folder, or empty when none could be made; once
// ProcessWorkarounds has been made.
std::string privateFolderPath();

// The environment for a program the menu starts: the program's own, with
// every variable set by ProcessWorkarounds as it was at start. Free it with
// g_strfreev().
gchar** launchEnvironment();

// Gives the programs that the context launches that same environment.
void useLaunchEnvironment(GAppLaunchContext* context);

}
