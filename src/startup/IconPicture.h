#pragma once
// The window icon's decoder: icon files (.ico, and .cur, which is laid out
// the same), PNG files and BMP files, told apart by their first bytes, not
// by their names. A menu made for Windows names its icon in autorun.inf,
// usually an .ico with several sizes; the sizes a window manager shows
// (kWindowIconSizes) are picked from its directory and only those are
// decoded.
//
// Icon entries are PNG pictures or bitmaps (DIB) of 1, 4, 8, 24 or 32 bits a
// pixel with their AND mask; a 32-bit entry whose alpha is all zero is drawn
// through its mask, as Windows draws it. Compressed bitmaps (RLE) and 16-bit
// ones are refused. Everything is read from bytes already in memory, at most
// kMaxIconFileBytes of them, and no picture larger than kMaxIconSide on a
// side is decoded: the bounds are checked against the headers before
// anything is allocated, so a file that lies about its sizes costs nothing.

#include "platform/IconImage.h"
#include "startup/PngPicture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qvz {

// A few hundred kilobytes is a large icon file: 256 × 256 uncompressed is 256 KiB.
inline constexpr size_t kMaxIconFileBytes = size_t { 4 } * 1024 * 1024;
inline constexpr int kMaxIconSide = 1024;
// The sizes window managers ask for: title bars, task bars, switchers.
inline constexpr std::array<int, 4> kWindowIconSizes { 16, 32, 48, 256 };
// Larger pictures are scaled down to this many pixels on their longer side
// before they are handed to the window manager.
inline constexpr int kLargestWindowIcon = 256;

enum class IconFormat { Icon, Png, Bitmap, Jpeg, Unknown };

// The format the first bytes of a file give.
IconFormat iconFormatOf(std::string_view head);

// One entry of an icon file's directory as it describes itself; the picture
// it points to may say otherwise, and the picture wins.
struct IconEntry {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// The directory of an icon file; throws IconError when there is none or it
// lists no icon.
std::vector<IconEntry> readIconDirectory(std::string_view bytes);

// For each of kWindowIconSizes the first entry of that width; failing that,
// the nearest larger one, and failing that the nearest smaller one. Each
// chosen entry's index once, in the order of the sizes.
std::vector<size_t> chooseIconEntries(const std::vector<IconEntry>& entries);

// The window icon's pictures from a whole icon, PNG or BMP file: the chosen
// entries of an icon file, or the one picture of the others, each scaled
// down to kLargestWindowIcon when larger. Throws IconError, whose text says
// why, for any other file and when a chosen picture cannot be read.
std::vector<platform::IconImage> decodeIconFile(std::string_view bytes);

// The picture scaled down, each pixel the average of those it covers, to at
// most `largest` pixels on its longer side; smaller pictures as they are.
platform::IconImage scaledToFit(platform::IconImage image, int largest);

}
