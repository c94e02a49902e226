#pragma once
// Reads a menu folder with the launcher's own readers and rules and reports
// what the launcher will do with it, and what will not work as the menu's
// author probably meant: settings that fall back to their defaults, a splash
// picture that does not fit, theme lines not understood, music that cannot
// loop without a gap, links that lead nowhere or only work on Windows.

#include "platform/MachineInfo.h"
#include "check/Report.h"
#include "platform/FileSystem.h"

#include <functional>
#include <string>

namespace qvz::check {

// What file a path names on the disc, the same text for every path to one file
// (a folder that links back to one above it makes many). Without one, each
// path is a file of its own.
using FileIdentity = std::function<std::string(const std::string& path)>;

// `files` answers for the menu folder as the launcher's file system does: its
// executablePath() names a file inside the folder, so launchFolder() is the
// folder. `desktop` may be null, when what the desktop would do is not asked;
// `musicProbe` likewise, when whether the music plays here is not asked.
// `identity` tells which paths lead to the same page, so each page is
// checked once. With `media` Checked, what the menu's files meet on discs
// and sticks is reported too (names a plain ISO 9660 disc cuts, a missing
// autorun.sh).
enum class MediaTraps { Skipped, Checked };
Report checkMenu(platform::FileSystem& files, platform::DesktopInfo* desktop, platform::MusicProbe* musicProbe = nullptr,
    FileIdentity identity = {}, MediaTraps media = MediaTraps::Skipped);

}
