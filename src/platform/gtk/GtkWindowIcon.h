#pragma once
// The program's window icon as GTK's default icon list.
//
// Implemented: X11, where GDK sets each window's _NET_WM_ICON from the list.
// Not implemented: Wayland has no per-window icon; a compositor takes the
// icon of the desktop file that matches the program's name, and ignores the
// list.

#include "platform/IconImage.h"

#include <vector>

namespace qvz::gtk {

// Every GTK window without an icon of its own carries these pictures from
// now on (those already shown as well): the splash, the main window and the
// error boxes. None restores the window manager's own icon.
void setDefaultWindowIcon(const std::vector<platform::IconImage>& sizes);

}
