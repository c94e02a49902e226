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
// shows until, or instead of, a theme read from a file. Every one carries
// DeepBlue's status strip colours, the strip's whatever the style.
platform::FrameLook builtInLook(UIStyle style);

// The smallest outer size the frame allows in a style: room for the title
// bar's two end pictures, its buttons and a strip of the view. A theme file
// may set its own.
MinimumSize minimumSize(UIStyle style);

}
