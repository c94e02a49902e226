// The window icon: the decoder of icon, PNG and BMP files against good and
// damaged files, and which icon autorun.inf's [autorun] icon gives the
// windows.

#include "fakes/FakeProgram.h"
#include "fixtures/PngFixtures.h"
#include "settings/LaunchSettings.h"
#include "startup/IconPicture.h"
#include "startup/Startup.h"
#include "startup/WindowIcon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvz {
namespace {

using platform::IconImage;
using Pixel = std::function<uint32_t(int x, int y)>;

// --- Small writers of the formats, from pixels 0xAARRGGBB.

void put16(std::string& out, uint32_t value)
{
    // The writers below build little-endian icon and BMP structures and big-endian PNG chunks from
    // pixel functions returning 0xAARRGGBB, so each test can make a good or deliberately damaged
    // file in memory. The decoder tests pass these files, along with PNG fixtures, to decodePng
    // and decodeIconFile. They compare the sizes, as a 'WxH' string, and single pixels. Damaged
    // files must throw an IconError whose message contains a given phrase. The lookup tests put
    // files in a fake file system and check which icon chooseWindowIcon takes from autorun.inf's
    // [autorun] icon key, or the built-in icon and refusal text it falls back to, and that Startup
    // sets the icon before any window.
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

// The low 16 bits are written first, so with put16's byte order the whole value is little-endian.
void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// PNG lengths and sizes are big-endian, the most significant byte first.
void putBigEndian32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift & 0xFF);
}

// Writes the 40-byte header whose first field is that 40. Size, width and height take 4 bytes
// each, planes and bit count 2 each, compression 4, the three zeroed fields 12, colours used 4 and
// the last zero 4: 12 + 4 + 4 + 12 + 8 = 40.
std::string infoHeader(int width, int height, int bitCount, uint32_t compression = 0, uint32_t coloursUsed = 0)
{
    std::string header;
    put32(header, 40);
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    put16(header, 1);
    put16(header, static_cast<uint32_t>(bitCount));
    put32(header, compression);
    // The image's size and the resolution, which nothing reads.
    for (int i = 0; i < 3; ++i)
        put32(header, 0);
    put32(header, coloursUsed);
    put32(header, 0);
    return header;
}

// An icon entry's bitmap: 32-bit BGRA colours, or 1-bit through a black and
// white palette (a pixel whose colour is not black is white), then the AND
// mask, set where `transparent` says.
std::string bitmapEntry(int width, int height, int bitCount, const Pixel& colour,
    const std::function<bool(int, int)>& transparent)
{
    // The header height is doubled because an icon bitmap counts its colour rows and its mask rows
    // together.
    std::string out = infoHeader(width, height * 2, bitCount);
    if (bitCount == 1) {
        put32(out, 0x000000);
        put32(out, 0xFFFFFF);
    }
    // Each row is padded to a whole number of 32-bit words. A 16-pixel 1-bit row takes (16 + 31) /
    // 32 * 4 = 4 bytes; a 32-bit row takes 64.
    size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    // Rows are stored from the bottom up, so y counts down.
    for (int y = height - 1; y >= 0; --y) {
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = colour(x, y);
            // The bytes go out low first: blue, green, red, alpha, from a 0xAARRGGBB pixel.
            if (bitCount == 32) {
                for (int c = 0; c < 4; ++c)
                    row[4 * x + c] = static_cast<char>(pixel >> (8 * c) & 0xFF);
            } else if ((pixel & 0xFFFFFF) != 0) {
                // The leftmost pixel takes the most significant bit; a set bit picks palette entry
                // 1, white.
                row[x / 8] = static_cast<char>(row[x / 8] | 0x80 >> (x % 8));
            }
        }
        out += row;
    }
    // The mask has one bit per pixel, so 32 pixels fit in one 4-byte word.
    size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
    for (int y = height - 1; y >= 0; --y) {
        std::string row(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            // A set mask bit marks the pixel as transparent.
            if (transparent(x, y))
                row[x / 8] = static_cast<char>(row[x / 8] | 0x80 >> (x % 8));
        }
        out += row;
    }
    return out;
}

// The checksum is written as zero, which the decoder accepts, as the comment below notes.
std::string pngChunk(std::string_view type, const std::string& data)
{
    std::string out;
    putBigEndian32(out, static_cast<uint32_t>(data.size()));
    out += type;
    out += data;
    putBigEndian32(out, 0); // the decoder leaves checksums aside
    return out;
}

// An 8-bit RGBA PNG whose pixels are stored without compression (stored
// deflate blocks).
std::string storedPng(int width, int height, const Pixel& colour, std::optional<uint32_t> claimedWidth = {})
{
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each scanline opens with filter byte 0, so its RGBA bytes follow unchanged.
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = colour(x, y);
            raw += static_cast<char>(pixel >> 16 & 0xFF);
            raw += static_cast<char>(pixel >> 8 & 0xFF);
            raw += static_cast<char>(pixel & 0xFF);
            raw += static_cast<char>(pixel >> 24);
        }
    }
    // The stored blocks are wrapped in a two-byte stream header and, below, four zero bytes where
    // the stream's checksum would go.
    std::string compressed = "\x78\x01";
    // Stored blocks hold at most 65535 bytes, and '|| at == 0' still writes one block when raw is
    // empty. For 300 × 220, each row is 1 + 1200 bytes, 264220 in all, which gives four full
    // blocks and a last one of 2080 bytes.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        size_t length = std::min<size_t>(65535, raw.size() - at);
        // The block header byte is 1 only on the block that reaches the end, marking it final.
        compressed += static_cast<char>(at + length >= raw.size() ? 1 : 0);
        put16(compressed, static_cast<uint32_t>(length));
        // Stored blocks repeat their length as its ones' complement.
        put16(compressed, static_cast<uint32_t>(~length & 0xFFFF));
        compressed += raw.substr(at, length);
    }
    putBigEndian32(compressed, 0);
    std::string header;
    // claimedWidth lets the header state a width that the pixel data does not have.
    putBigEndian32(header, claimedWidth.value_or(static_cast<uint32_t>(width)));
    putBigEndian32(header, static_cast<uint32_t>(height));
    // These five bytes give the 8-bit RGBA layout named above.
    header += std::string("\x08\x06\x00\x00\x00", 5);
    return std::string(kPngSignature) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed) + pngChunk("IEND", "");
}

// A BMP file of 24-bit colours, its rows from the bottom up.
std::string bmpFile(int width, int height, const Pixel& colour)
{
    std::string dib = infoHeader(width, height, 24);
    // BMP rows are padded to 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
    size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    for (int y = height - 1; y >= 0; --y) {
        std::string row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<char>(colour(x, y) >> (8 * c) & 0xFF);
        }
        dib += row;
    }
    std::string file = "BM";
    // The file size counts the 14-byte file header and the header and pixels after it.
    put32(file, static_cast<uint32_t>(14 + dib.size()));
    put32(file, 0);
    // Pixels start right after the two headers, since a 24-bit picture has no palette.
    put32(file, 14 + 40);
    return file + dib;
}

struct Entry {
    // The directory's width and height (256 is written as 0).
    int size;
    std::string data;
    // Written into the directory entry; the bitmap header inside data carries its own depth.
    int bitCount = 32;
};

std::string iconFile(const std::vector<Entry>& entries)
{
    std::string out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<uint32_t>(entries.size()));
    // The directory has a 6-byte head and 16 bytes per entry, so the first picture's data starts
    // right after it.
    size_t offset = 6 + 16 * entries.size();
    for (const Entry& entry : entries) {
        // size % 256 writes 256 as 0 in both the width and the height byte.
        out += static_cast<char>(entry.size % 256);
        out += static_cast<char>(entry.size % 256);
        out += '\0';
        out += '\0';
        put16(out, 1);
        put16(out, static_cast<uint32_t>(entry.bitCount));
        put32(out, static_cast<uint32_t>(entry.data.size()));
        put32(out, static_cast<uint32_t>(offset));
        offset += entry.data.size();
    }
    for (const Entry& entry : entries)
        out += entry.data;
    return out;
}

Pixel solid(uint32_t pixel)
{
    return [pixel](int, int) { return pixel; };
}

auto nothingMasked = [](int, int) { return false; };

std::string solidEntry(int size, uint32_t pixel)
{
    return bitmapEntry(size, size, 32, solid(pixel), nothingMasked);
}

// The pixels the fixtures of make-png-fixtures.py hold.
uint32_t pngPattern(int x, int y)
{
    // Alpha is (255 - 3xy) mod 256, kept non-negative by adding 256 before the second %: x = y =
    // 10 gives -45, then 211. Red, green and blue are 30x, 30y and 10(x + y), each mod 256.
    return static_cast<uint32_t>((255 - 3 * x * y) % 256 + 256) % 256 << 24 | static_cast<uint32_t>(30 * x % 256) << 16
        | static_cast<uint32_t>(30 * y % 256) << 8 | static_cast<uint32_t>(10 * (x + y) % 256);
}

std::string sizesOf(const std::vector<IconImage>& images)
{
    std::string text;
    // Joined as '16x16 32x32', so a whole list of sizes is checked with one string comparison.
    for (const IconImage& image : images)
        text += (text.empty() ? "" : " ") + std::to_string(image.width) + "x" + std::to_string(image.height);
    return text;
}

// --- The decoder.

struct PngRow {
    const char* name;
    std::string_view file;
    int width;
    int height;
    Pixel expected;
};

// Each picture is decoded with kMaxIconSide as the bound, and every pixel is compared in row-major
// order from the top. The 16-bit row expects the pattern made opaque, except that pixels whose
// colour matches the one at (0, 0) get alpha 0. The palette row cycles four colours by (x + y) %
// 4, one of them half transparent. The 300 × 220 picture spans several stored blocks.
TEST(IconPicture, PngFilesDecodeToTheirPixels)
{
    const std::vector<PngRow> rows {
        { "rgba-interlaced-every-filter", testing::kPngRgbaInterlaced, 19, 13, pngPattern },
        { "rgba-every-filter", testing::kPngRgba, 19, 13, pngPattern },
        { "rgb16-trns-colour-transparent", testing::kPngRgb16, 7, 5,
            [](int x, int y) {
                uint32_t pixel = pngPattern(x, y) | 0xFF000000u;
                return (pixel & 0xFFFFFF) == (pngPattern(0, 0) & 0xFFFFFF) ? pixel & 0xFFFFFF : pixel;
            } },
        { "palette-2-bit-trns", testing::kPngPalette2, 9, 3,
            [](int x, int y) {
                const uint32_t colours[] { 0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0xFFFFFFFFu };
                return colours[(x + y) % 4];
            } },
        { "stored-blocks", storedPng(300, 220, pngPattern), 300, 220, pngPattern },
    };
    for (const PngRow& row : rows) {
        IconImage image = decodePng(row.file, kMaxIconSide);
        ASSERT_EQ(image.width, row.width) << row.name;
        ASSERT_EQ(image.height, row.height) << row.name;
        for (int y = 0; y < row.height; ++y) {
            for (int x = 0; x < row.width; ++x)
                ASSERT_EQ(image.pixels[y * row.width + x], row.expected(x, y)) << row.name << " at " << x << "," << y;
        }
    }
}

struct GoodIconRow {
    const char* name;
    std::string file;
    // The sizes handed on, in order.
    std::string sizes;
    // A pixel of the first picture, at (1, 1).
    uint32_t firstPixel;
};

// The first row expects sizes in ascending order. A pixel of 0xFF000016 shows that the first 16 ×
// 16 entry is used, not the later one. In the mask rows, a 32-bit picture whose alpha is all zero
// takes its transparency from the mask, while any non-zero alpha overrides the mask. A mask cut
// off entirely leaves the picture opaque. A PNG wider than 256 is scaled to 256 × 128, keeping its
// ratio. The BMP's (1, 1) pixel comes out opaque and in the right place even though rows are
// stored bottom-up.
TEST(IconPicture, TheSizesAWindowManagerWantsArePickedAndDecoded)
{
    auto checker = [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; };
    const std::vector<GoodIconRow> rows {
        { "several-sizes-first-of-each",
            iconFile({ { 48, solidEntry(48, 0xFF000048) }, { 16, solidEntry(16, 0xFF000016) },
                { 32, solidEntry(32, 0xFF000032) }, { 16, solidEntry(16, 0xFF0000AA) },
                { 256, storedPng(256, 256, solid(0xFF000256)) } }),
            "16x16 32x32 48x48 256x256", 0xFF000016 },
        { "nearest-larger-then-smaller", iconFile({ { 24, solidEntry(24, 0xFF000024) }, { 64, solidEntry(64, 0xFF000064) } }),
            "24x24 64x64", 0xFF000024 },
        { "only-smaller-entries", iconFile({ { 8, solidEntry(8, 0xFF000008) } }), "8x8", 0xFF000008 },
        { "png-entry", iconFile({ { 32, storedPng(32, 32, solid(0x80123456)) } }), "32x32", 0x80123456 },
        { "32-bit-alpha-wins-over-mask",
            iconFile({ { 16, bitmapEntry(16, 16, 32, solid(0x40FF8000), [](int, int) { return true; }) } }), "16x16",
            0x40FF8000 },
        { "32-bit-without-alpha-uses-mask",
            iconFile({ { 16, bitmapEntry(16, 16, 32, solid(0x00FF8000), [](int x, int) { return x == 1; }) } }),
            "16x16", 0x00000000 },
        { "1-bit-with-mask-opaque-pixel",
            iconFile({ { 16, bitmapEntry(16, 16, 1, checker, [](int x, int y) { return x == 0 && y == 0; }) } }),
            "16x16", 0xFF000000 },
        { "1-bit-with-mask-masked-pixel",
            iconFile({ { 16, bitmapEntry(16, 16, 1, checker, [](int x, int y) { return x == 1 && y == 1; }) } }),
            "16x16", 0x00000000 },
        { "mask-missing-is-opaque",
            iconFile({ { 16, solidEntry(16, 0x00102030).substr(0, 40 + 16 * 16 * 4) } }), "16x16", 0xFF102030 },
        { "directory-size-lies-header-wins", iconFile({ { 32, solidEntry(16, 0xFF000016) } }), "16x16", 0xFF000016 },
        { "png-larger-than-256-scaled-down", storedPng(512, 256, solid(0xFF00FF00)), "256x128", 0xFF00FF00 },
        { "png-file", storedPng(48, 48, solid(0xFF0000FF)), "48x48", 0xFF0000FF },
        { "bmp-file-rows-from-the-bottom", bmpFile(5, 3, [](int x, int y) { return x == 1 && y == 1 ? 0x00ABCDEFu : 0u; }),
            "5x3", 0xFFABCDEF },
    };
    for (const GoodIconRow& row : rows) {
        std::vector<IconImage> images;
        try {
            images = decodeIconFile(row.file);
        } catch (const IconError& error) {
            ADD_FAILURE() << row.name << ": " << error.what();
            continue;
        }
        EXPECT_EQ(sizesOf(images), row.sizes) << row.name;
        ASSERT_FALSE(images.empty()) << row.name;
        // Index width + 1 is the pixel at (1, 1).
        EXPECT_EQ(images[0].pixels[images[0].width + 1], row.firstPixel) << row.name;
    }
}

TEST(IconPicture, EveryDepthOfBitmapEntryIsRead)
{
    // A 4 × 2 picture in each depth: white, red, green, blue on top, black
    // below; the mask clears the last pixel.
    const uint32_t top[] { 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu };
    for (int bitCount : { 1, 4, 8, 24, 32 }) {
        // Height 4 counts two colour rows and two mask rows, giving a 4 × 2 picture.
        std::string entry = infoHeader(4, 4, bitCount);
        if (bitCount <= 8) {
            for (uint32_t colour : { 0x000000u, 0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu })
                if (bitCount > 1 || colour <= 0xFFFFFF)
                    put32(entry, colour);
            // The palette is trimmed or padded to exactly 2^bitCount four-byte entries: 1-bit
            // keeps black and white (40 + 8 bytes), 4-bit pads to 40 + 64.
            entry.resize(40 + 4 * (size_t { 1 } << bitCount), '\0');
        }
        // Four pixels give a 4-byte row for depths up to 8, 12 bytes at 24 bits and 16 at 32.
        size_t stride = (4 * static_cast<size_t>(bitCount) + 31) / 32 * 4;
        std::string bottomRow(stride, '\0');
        std::string topRow(stride, '\0');
        for (int x = 0; x < 4; ++x) {
            uint32_t colour = top[x];
            if (bitCount == 32 || bitCount == 24) {
                for (int c = 0; c < bitCount / 8; ++c)
                    topRow[bitCount / 8 * x + c] = static_cast<char>(c == 3 ? 0 : colour >> (8 * c) & 0xFF);
            } else {
                // Palette: 0 black, 1 white, 2 red, 3 green, 4 blue; a 1-bit
                // picture has only black and white.
                int index = bitCount == 1 ? (x == 0 ? 1 : 0) : x + 1;
                size_t bit = static_cast<size_t>(x) * bitCount;
                // The index is packed from the high bits down: at 4 bits, x = 0 shifts by 4 into
                // the high nibble and x = 1 by 0 into the low one.
                topRow[bit / 8] = static_cast<char>(topRow[bit / 8] | index << (8 - bitCount - bit % 8));
            }
        }
        // The bottom row comes first because rows are stored bottom-up. Being all zero, it decodes
        // as black: palette entry 0, or zero colour bytes.
        entry += bottomRow + topRow;
        // The mask's bottom row is all zero, so it is opaque. Its top row is 0x10, which is 0x80
        // >> 3, the bit of x = 3.
        entry += std::string(4, '\0') + std::string("\x10\0\0\0", 4);
        IconImage image = decodeIconFile(iconFile({ { 4, entry, bitCount } })).at(0);
        ASSERT_EQ(sizesOf({ image }), "4x2") << bitCount;
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(image.pixels[x], bitCount == 1 && x > 0 ? 0xFF000000u : top[x]) << bitCount << " bits, x " << x;
        EXPECT_EQ(image.pixels[3], 0u) << bitCount << " bits: masked";
        EXPECT_EQ(image.pixels[4], 0xFF000000u) << bitCount << " bits: bottom row";
    }
}

struct DamagedRow {
    const char* name;
    std::string file;
    // A part of the reason given.
    const char* reason;
};

TEST(IconPicture, DamagedFilesAreRefusedWithAReason)
{
    // A one-entry icon of 22 + 40 + 4096 + 128 = 4286 bytes: directory, header, 32 × 32 × 4 colour
    // bytes and a 128-byte mask.
    std::string good = iconFile({ { 32, solidEntry(32, 0xFF000032) } });
    std::string hugeHeader = infoHeader(100000, 200000, 32);
    // The header claims a width of 5000, while the pixel data is 1 × 1.
    std::string hugePng = storedPng(1, 1, solid(0), 5000);
    // Compression 1 in the header marks the bitmap as compressed.
    std::string rle = infoHeader(16, 32, 8, 1);
    std::string badDeflate = storedPng(16, 16, solid(0xFF000000));
    // 25 skips the IHDR chunk (4 length, 4 type, 13 data, 4 checksum), 8 skips the IDAT length and
    // type, and 2 skips the stream header, which lands on the first block's header byte.
    badDeflate[kPngSignature.size() + 25 + 8 + 2] = '\x07'; // block type 3
    std::string pngCut = storedPng(16, 16, solid(0xFF000000));
    // The good file cut to 12 bytes stops inside the directory. Cut to 22 bytes, it ends where the
    // entry's data should start. Cut by 128 + 3000 bytes, it keeps 1158 bytes, losing the mask and
    // most of the colours.
    const std::vector<DamagedRow> rows {
        { "zero-entries", iconFile({}), "holds no icons" },
        { "directory-truncated", good.substr(0, 12), "directory is truncated" },
        { "pixels-truncated", good.substr(0, good.size() - 128 - 3000), "truncated" },
        { "offset-past-the-end", good.substr(0, 22), "past the end" },
        { "huge-bitmap-dimensions", iconFile({ { 32, hugeHeader } }), "more than 1024" },
        { "huge-png-dimensions", iconFile({ { 32, hugePng } }), "more than 1024" },
        { "huge-png-file", hugePng, "more than 1024" },
        { "compressed-bitmap", iconFile({ { 16, rle } }), "compressed" },
        { "16-bit-bitmap", iconFile({ { 16, infoHeader(16, 32, 16) + std::string(2048, '\0') } }), "16 bits" },
        { "damaged-deflate", badDeflate, "damaged" },
        { "png-truncated", pngCut.substr(0, pngCut.size() - 40), "truncated" },
        { "png-without-pixels", std::string(kPngSignature) + pngChunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 13)) + pngChunk("IEND", ""), "no pixel data" },
        { "not-a-picture", "MZ\x90\0 an executable", "not an icon" },
        { "empty", "", "not an icon" },
    };
    for (const DamagedRow& row : rows) {
        try {
            std::vector<IconImage> images = decodeIconFile(row.file);
            ADD_FAILURE() << row.name << ": decoded as " << sizesOf(images);
        } catch (const IconError& error) {
            // Only a phrase is matched, so a failure prints the whole message next to the row.
            EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos) << row.name << ": " << error.what();
        }
    }
}

TEST(IconPicture, TheBuiltInIconHasEverySize)
{
    // The four sizes match those the decoder picks from an icon file with several sizes.
    std::vector<IconImage> images = builtinWindowIcon();
    EXPECT_EQ(sizesOf(images), "16x16 32x32 48x48 256x256");
    for (const IconImage& image : images) {
        // Transparent corners around an opaque body.
        EXPECT_EQ(image.pixels[0] >> 24, 0u) << image.width;
        // The pixel at half the height and half the width is taken as a point inside the body.
        EXPECT_EQ(image.pixels[(image.height / 2) * image.width + image.width / 2] >> 24, 0xFFu) << image.width;
    }
}

// --- Which icon the menu gives.

struct LookupRow {
    const char* name;
    std::string settings;
    // The menu's file that is read, or "" for the program's own icon.
    std::string used;
    // A part of the refusal, or "" for none.
    std::string refusal;
};

TEST(WindowIcon, AutorunIconNamesAFileOfTheMenuAsWindowsFindsIt)
{
    const std::string ico = iconFile({ { 32, solidEntry(32, 0xFF123456) } });
    // The menu folder is the executable's folder, /disc. Names match whatever their letter case on
    // disk, backslashes separate folders, and a leading backslash starts at the menu folder. A
    // ',0' index after an icon file is dropped, while any index on a program or library gives a
    // refusal. A name that climbs out of the folder or carries a drive letter is refused before
    // anything is read.
    const std::vector<LookupRow> rows {
        { "no-icon", "[form]\nCaption=x\n", "", "" },
        { "icon-in-form-is-not-read", "[form]\nicon=setup.ico\n", "", "" },
        { "exact-name", "[autorun]\nicon=setup.ico\n", "/disc/setup.ico", "" },
        { "other-letter-case", "[AutoRun]\nICON=SETUP.ICO\n", "/disc/setup.ico", "" },
        { "backslash-folders", "[autorun]\nicon=PICS\\app.ICO\n", "/disc/pics/App.ico", "" },
        { "leading-backslash-is-the-disc-root", "[autorun]\nicon=\\setup.ico\n", "/disc/setup.ico", "" },
        { "quoted-with-number", "[autorun]\nicon=\"setup.ico,0\"\n", "/disc/setup.ico", "" },
        { "png", "[autorun]\nicon=logo.png\n", "/disc/logo.png", "" },
        { "program-resource", "[autorun]\nicon=setup.exe,0\n", "", "inside a program" },
        { "library-resource", "[autorun]\nicon=Shell32.DLL,4\n", "", "inside a program" },
        { "missing", "[autorun]\nicon=absent.ico\n", "", "no such file" },
        { "parent-folder", "[autorun]\nicon=..\\setup.ico\n", "", "outside the menu folder" },
        { "drive-letter", "[autorun]\nicon=D:\\setup.ico\n", "", "outside the menu folder" },
        { "damaged", "[autorun]\nicon=damaged.ico\n", "", "truncated" },
        { "too-large", "[autorun]\nicon=huge.ico\n", "", "larger than 4 MiB" },
        { "unreadable", "[autorun]\nicon=locked.ico\n", "", "Permission denied" },
        { "folder", "[autorun]\nicon=pics\n", "", "cannot be read" },
    };
    for (const LookupRow& row : rows) {
        testing::FakeFileSystem files;
        // Its folder, /disc, is where every name in the rows is looked up.
        files.setExecutablePath("/disc/qvzmenu");
        files.setFile("/disc/autorun.inf", row.settings);
        files.setFile("/disc/setup.ico", ico);
        files.setFile("/disc/setup.exe", "MZ");
        files.setFile("/disc/pics/App.ico", ico);
        files.setFile("/disc/logo.png", storedPng(20, 20, solid(0xFF123456)));
        files.setFile("/disc/damaged.ico", ico.substr(0, 100));
        // The good icon padded with kMaxIconFileBytes zero bytes, so the file is larger than the
        // bound.
        files.setFile("/disc/huge.ico", ico + std::string(kMaxIconFileBytes, '\0'));
        files.setUnreadableFile("/disc/locked.ico");
        SettingsReader settings(files, "/disc/autorun.inf");
        WindowIcon icon = chooseWindowIcon(files, settings);
        // ownIcon is true exactly in the rows that expect no file of the menu to be used.
        EXPECT_EQ(icon.ownIcon, row.used.empty()) << row.name;
        if (!row.used.empty()) {
            EXPECT_EQ(icon.path.value_or(""), row.used) << row.name;
            ASSERT_FALSE(icon.images.empty()) << row.name;
            EXPECT_EQ(icon.images[0].pixels[0], 0xFF123456u) << row.name;
        } else {
            // When no file is used, the built-in icon is handed out, and it is recognised by its
            // list of sizes.
            EXPECT_EQ(sizesOf(icon.images), sizesOf(builtinWindowIcon())) << row.name;
        }
        if (row.refusal.empty())
            EXPECT_EQ(icon.refusal, "") << row.name;
        else
            EXPECT_NE(icon.refusal.find(row.refusal), std::string::npos) << row.name << ": " << icon.refusal;
        // A huge file is never read past the bound.
        EXPECT_LE(files.bytesHandedOut("/disc/huge.ico"), kMaxIconFileBytes + 1) << row.name;
    }
}

TEST(WindowIcon, StartupGivesTheIconBeforeAnyWindow)
{
    testing::FakeProgram program;
    program.files.setExecutablePath("/disc/qvzmenu");
    program.files.setFile("/disc/autorun.inf", "[autorun]\nicon=Setup.ico\n[form]\nUseSplash=1\n");
    // Stored as SETUP.ICO while autorun.inf names Setup.ico, so the icon is found through a
    // case-insensitive match during startup too.
    program.files.setFile("/disc/SETUP.ICO", iconFile({ { 16, solidEntry(16, 0xFF654321) } }));
    // The whole startup runs against the fake platform and clock, including the splash that
    // UseSplash=1 asks for.
    Startup(program.platform(), program.clock()).run();
    ASSERT_EQ(sizesOf(program.application.windowIcon), "16x16");
    EXPECT_EQ(program.application.windowIcon[0].pixels[0], 0xFF654321u);
    EXPECT_EQ(program.application.windowIconCallsBefore, 0u) << "the icon comes before the splash";
}

}
}
