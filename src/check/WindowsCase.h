#pragma once
// Windows matches file names without regard to letter case, and menus are
// mostly authored there: a page links "Setup.EXE" while the file is
// "SETUP.EXE". This finds the file such a name means on a file system that
// tells letter case apart.

#include "check/CheckPlatform.h"

#include <optional>
#include <string>

namespace qvz::check {

// The path of the one entry that matches each component of the absolute
// `path` without regard to ASCII letter case, when the path does not exist as
// spelt; nothing when it does, when no entry matches, or when two entries of
// one folder differ only in letter case (which one was meant is unknown).
std::optional<std::string> resolveWindowsCase(FolderLister& folders, const std::string& path);

}
