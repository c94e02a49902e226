#pragma once
// The program's window icon as GTK's default icon list.

#include "platform/IconImage.h"

#include <vector>

namespace qvz::gtk {

// Every GTK window without an icon of its own carries these pictures from
// now on (those already shown as well): the splash, the main window and the
// error boxes. None restores the window manager's own icon.
void setDefaultWindowIcon(const std::vector<platform::IconImage>& sizes);

}
