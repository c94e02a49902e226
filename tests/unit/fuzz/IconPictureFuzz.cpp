// Fuzzes the window icon's decoder: icon files with bitmap and PNG entries,
// PNG and BMP files. Any input must either decode into pictures whose pixel
// count matches their size, within the bounds, or be refused with an
// IconError; crashes, sanitizer reports, leaks, long runs and large memory
// use are findings.

#include "startup/IconPicture.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        for (const qvz::platform::IconImage& image : qvz::decodeIconFile(bytes)) {
            if (image.width <= 0 || image.height <= 0 || image.width > qvz::kLargestWindowIcon
                || image.height > qvz::kLargestWindowIcon
                || image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
                __builtin_trap();
        }
    } catch (const qvz::IconError&) {
    }
    return 0;
}
