#pragma once
// The main window's design: sizes, positions and captions of its components.

#include "platform/Skin.h"

#include <array>
#include <string_view>
#include "platform/PopupMenu.h"

namespace qvz::design {

struct Size {
    int width;
    int height;
};

inline constexpr Size kMainWindowSize { 672, 489 };

struct Rect {
    int left;
    int top;
    int width;
    int height;
};

// The parts of the window the layout below is worked out from, in the
// window's client coordinates.
inline constexpr Rect kStatusStripBounds { 0, 469, 670, 19 };
inline constexpr Rect kSoundBoxBounds { 4, 472, 97, 16 };

// The frame's own settings.
inline constexpr int kTitleBarHeight = 32;
inline constexpr int kTitleSectionWidth = 97; // the bar's left and right sections, sized to their pictures
inline constexpr int kTitleButtonSize = 19;
// The buttons stand 2 pixels below the bar's top, as the frame was designed;
// the caption alone is centred on the bar.
inline constexpr int kTitleButtonTop = 2;
inline constexpr const char* kSoundBoxCaption = "Sound";
inline constexpr bool kSoundBoxTicked = true;

}

namespace qvz::design {

// The frame's parts as the platform lays them out, from the bounds above.
inline constexpr platform::FrameLayout frameLayout()
{
    const Rect status = kStatusStripBounds;
    const Rect checkBox = kSoundBoxBounds;
    platform::FrameLayout layout;
    layout.titleBarHeight = kTitleBarHeight;
    layout.sectionWidth = kTitleSectionWidth;
    layout.buttonSize = kTitleButtonSize;
    layout.buttonTop = kTitleButtonTop;
    layout.statusHeight = status.height;
    layout.checkBoxLeft = checkBox.left - status.left;
    layout.checkBoxBottomGap = status.top + status.height - checkBox.top - checkBox.height;
    layout.checkBoxWidth = checkBox.width;
    layout.checkBoxHeight = checkBox.height;
    return layout;
}
// The shortcut menu, in the DeepBlue style.
inline constexpr platform::PopupMenuStyle kShortcutMenuStyle {
    .itemHeight = 21,
    .separatorHeight = 5,
    .barWidth = 26,
    .bar = { 214, 211, 206 },
    .background = { 255, 255, 255 },
    .separator = { 132, 130, 132 },
    .selected = { 68, 74, 160 },
    .selectedText = { 255, 255, 255 },
    .text = { 0, 0, 0 },
    .border = { 0, 0, 0 },
};

// The shortcut menu's items, in order.
inline constexpr const char* kExitCaption = "Exit";
inline constexpr const char* kSeparator = "-";
inline constexpr const char* kHomePageCaption = "Pelmora Home page";

}
