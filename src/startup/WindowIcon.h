#pragma once
// Which icon the program's windows carry: the picture autorun.inf's [autorun]
// icon names, when it is one the program can read, else the program's own.
// The launcher and the menu checker both ask here.

#include "platform/FileSystem.h"
#include "platform/IconImage.h"
#include "settings/MenuFolder.h"

#include <optional>
#include <string>
#include <vector>

namespace qvz {

struct WindowIcon {
    // The icon value as read.
    std::string value;
    // What it names.
    IconReference reference;
    // The menu's file that was read, its letter case as found on the disc.
    std::optional<std::string> path;
    // Why the icon the value names is not used; empty when it is, or when
    // the value names none.
    std::string refusal;
    // The sizes handed to the window manager: the menu's pictures, or the
    // program's own icon when the menu gives none it can read.
    std::vector<platform::IconImage> images;
    bool ownIcon = true;
};

// Reads the icon value and the file it names, within the icon decoder's
// bounds; never fails: a value that cannot be used gives the program's own
// icon, silently.
WindowIcon chooseWindowIcon(platform::FileSystem& files, const SettingsReader& settings);

// The program's own icon, built into it.
std::vector<platform::IconImage> builtinWindowIcon();

}
