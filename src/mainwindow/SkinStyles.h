#pragma once
// What each skin style the frame knows looks like. The styles and the scin
// names that select them are part of the menu folder's description
// (settings/MenuFolder.h).

#include "platform/Skin.h"
#include "settings/MenuFolder.h"

#include <array>
#include <string_view>

namespace qvz {

struct MinimumSize {
    int width;
    int height;
};

// The built-in look of a style. For FromThemeFile it is the neutral look that
// shows until, or instead of, a theme read from a file.
platform::FrameLook builtInLook(UIStyle style);

// Gives the status strip and the menus the colours of the look's frame: the
// strip the frame's colour under a line of the title bar's lower colour, the
// menus a bar of the frame's colour and the title bar's colours for the
// selected item. For a look that names none of its own (a theme file's).
void followTheFrame(platform::FrameLook& look);

// The smallest outer size the frame allows in a style: room for the title
// bar's two end pictures, its buttons and a strip of the view. A theme file
// may set its own.
MinimumSize minimumSize(UIStyle style);

}
