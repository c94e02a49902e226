#pragma once
// Reads a menu folder with the launcher's own readers and rules and reports
// what the launcher will do with it, and what will not work as the menu's
// author probably meant: settings that fall back to their defaults, a splash
// picture that does not fit, theme lines not understood, music that cannot
// loop without a gap, links that lead nowhere or only work on Windows.

#include "platform/MachineInfo.h"
#include "check/Report.h"
#include "platform/FileSystem.h"

namespace qvz::check {

// `files` answers for the menu folder as the launcher's file system does: its
// executablePath() names a file inside the folder, so launchFolder() is the
// folder. `desktop` may be null, when what the desktop would do is not asked;
// `musicProbe` likewise, when whether the music plays here is not asked.
Report checkMenu(platform::FileSystem& files, platform::DesktopInfo* desktop, platform::MusicProbe* musicProbe = nullptr);

}
