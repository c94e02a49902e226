#pragma once
// The program's event loop: GLib's main loop on the default main context.
//
// Implemented: the loop that runs until the main window goes, and one bounded
// turn of it that waits for a condition while handling the events that come.
// gtk_main() is not used: as the outermost one returns, it writes GTK's
// recent-files list to ~/.local/share/recently-used.xbel whatever the
// settings say (an empty list when recent files are off). A plain GLib loop
// runs the same events.

#include <chrono>
#include <functional>

namespace qvz::gtk {

// Handles events until quitMainLoop().
void runMainLoop();
// Ends runMainLoop(); nothing when it is not running.
void quitMainLoop();

// Handles events until `done` holds or `bound` has passed, whichever comes
// first, and returns whether `done` held. `done` is asked before the first
// event and after each one; between events the loop sleeps until the next,
// so `done` must change only as events are handled (or as time passes, when
// `bound` ends the wait exactly then). A bound of zero or less handles no
// event at all.
bool turnMainLoopUntil(const std::function<bool()>& done, std::chrono::microseconds bound);

}
