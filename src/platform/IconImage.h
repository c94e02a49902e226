#pragma once
// One size of the window icon, as the window manager is handed it.

#include <cstdint>
#include <vector>

namespace qvz::platform {

// Pixels 0xAARRGGBB, row after row from the top, without padding; the colour
// is not premultiplied by the alpha.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

}
