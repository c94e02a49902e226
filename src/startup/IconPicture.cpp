/*
 * Decodes the window icon's pictures from bytes already in memory. decodeIconFile sorts a file by
 * iconFormatOf. For an icon file, readIconDirectory lists the entries, chooseIconEntries picks one
 * per window size, and decodeEntry passes each to decodePng or decodeBitmap; a BMP goes to
 * decodeBitmap with its pixel offset and a PNG straight to decodePng. Each picture then passes
 * through scaledToFit, and failures are IconError texts that decodeIconFile prefixes with the
 * entry's number and size.
 */
#include "startup/IconPicture.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace qvz {

namespace {

uint32_t littleEndian16(std::string_view bytes, size_t at)
{
    // Bytes are cast to uint8_t first so that, where char is signed, a byte above 0x7F does not
    // sign-extend: 0x34 0x12 gives 0x1234. The caller keeps at + 1 in range.
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}

uint32_t littleEndian32(std::string_view bytes, size_t at)
{
    // Two 16-bit halves, low first: bytes 78 56 34 12 give 0x12345678.
    return littleEndian16(bytes, at) | littleEndian16(bytes, at + 2) << 16;
}

std::string sizeText(int width, int height)
{
    return std::to_string(width) + " \u00d7 " + std::to_string(height);
}

// The BMP file's own header, ahead of the DIB; its bytes 10 to 13 give the pixels' offset from the
// file's start.
constexpr size_t kBitmapFileHeaderBytes = 14;
// Every header field read below lies within these first 40 bytes, so checking this length covers
// them all.
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;

// A device-independent bitmap: its header, palette and rows, as an icon
// entry holds it (the rows followed by the AND mask, the height counting
// both) or as a BMP file does (`pixelOffset` from the header's start given
// by the file, no mask).
platform::IconImage decodeBitmap(std::string_view dib, std::optional<size_t> pixelOffset)
{
    const bool icon = !pixelOffset;
    if (dib.size() < kInfoHeaderBytes)
        throw IconError("its bitmap header is truncated");
    // The first field is the header's own length; it must cover the fields read and fit in the
    // data.
    size_t headerBytes = littleEndian32(dib, 0);
    if (headerBytes < kInfoHeaderBytes || headerBytes > dib.size())
        throw IconError("its bitmap header is damaged");
    auto width = static_cast<int32_t>(littleEndian32(dib, 4));
    auto storedHeight = static_cast<int32_t>(littleEndian32(dib, 8));
    int bitCount = static_cast<int>(littleEndian16(dib, 14));
    uint32_t compression = littleEndian32(dib, 16);
    uint32_t coloursUsed = littleEndian32(dib, 32);

    // Rows are stored from the bottom up unless the height is negative,
    // which an icon's never is.
    bool topDown = !icon && storedHeight < 0;
    // Taken in 64 bits, since the absolute value of INT32_MIN does not fit an int32_t.
    int64_t height = std::abs(static_cast<int64_t>(storedHeight));
    if (icon) {
        if (storedHeight <= 0)
            throw IconError("its bitmap header is damaged");
        // An icon's stored height counts colour rows and mask rows together: 64 stored means 32
        // rows of pixels.
        height /= 2;
    }
    if (width <= 0 || height <= 0)
        throw IconError("it has no pixels");
    // The height can reach 2^31 here, one past int's range, so the error text clamps it.
    if (width > kMaxIconSide || height > kMaxIconSide)
        throw IconError("it is " + sizeText(width, static_cast<int>(std::min<int64_t>(height, INT32_MAX)))
            + " pixels, more than " + std::to_string(kMaxIconSide) + " on a side");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        throw IconError("it has " + std::to_string(bitCount) + " bits a pixel, which is not read");

    size_t tables = headerBytes;
    if (compression == kBitFields && bitCount == 32) {
        // The three colour masks follow a 40-byte header and are part of a
        // longer one. Only the usual layout, 8 bits each, is read.
        size_t masks = headerBytes == kInfoHeaderBytes ? headerBytes : kInfoHeaderBytes;
        if (dib.size() < masks + 12)
            throw IconError("its bitmap header is truncated");
        // Red in the third byte, green in the second, blue in the first: the layout the 32-bit
        // branch below assumes.
        if (littleEndian32(dib, masks) != 0x00FF0000u || littleEndian32(dib, masks + 4) != 0x0000FF00u
            || littleEndian32(dib, masks + 8) != 0x000000FFu)
            throw IconError("its colour masks are not read");
        // Only after a bare 40-byte header do the masks lie outside it, which moves the palette
        // and pixels 12 bytes on.
        if (headerBytes == kInfoHeaderBytes)
            tables += 12;
    } else if (compression != kRgb) {
        throw IconError("it is a compressed bitmap, which is not read");
    }

    std::array<uint32_t, 256> palette {};
    if (bitCount <= 8) {
        // A count of 0 means the depth's full palette: 2 colours at 1 bit, 16 at 4, 256 at 8.
        size_t colours = coloursUsed == 0 ? size_t { 1 } << bitCount : coloursUsed;
        if (colours > (size_t { 1 } << bitCount))
            throw IconError("its palette is damaged");
        if (dib.size() - tables < colours * 4)
            throw IconError("its palette is truncated");
        for (size_t i = 0; i < colours; ++i)
            palette[i] = 0xFF000000u | (littleEndian32(dib, tables + 4 * i) & 0x00FFFFFFu);
        tables += colours * 4;
    }

    size_t start = pixelOffset.value_or(tables);
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits is 240 bits, rounded up to 256,
    // so 32 bytes.
    size_t stride = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    auto rows = static_cast<size_t>(height);
    // start is checked first so that dib.size() - start cannot wrap; sides of at most 1024 keep
    // stride * rows small.
    if (start > dib.size() || dib.size() - start < stride * rows)
        throw IconError("its pixel data is truncated");
    std::string_view colourRows = dib.substr(start, stride * rows);
    // The mask has 1 bit a pixel, padded the same way: 16 pixels take 4 bytes a row.
    size_t maskStride = (static_cast<size_t>(width) + 31) / 32 * 4;
    std::string_view maskRows;
    // An entry that stops after its colours has no mask: it is opaque.
    if (icon && dib.size() - start - stride * rows >= maskStride * rows)
        maskRows = dib.substr(start + stride * rows, maskStride * rows);

    platform::IconImage image;
    image.width = width;
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * rows);
    bool anyAlpha = false;
    for (size_t row = 0; row < rows; ++row) {
        auto* line = reinterpret_cast<const uint8_t*>(colourRows.data() + row * stride);
        // Bottom-up storage puts the picture's last row first: stored row 0 lands at y = rows - 1.
        size_t y = topDown ? row : rows - 1 - row;
        uint32_t* out = image.pixels.data() + y * static_cast<size_t>(width);
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            switch (bitCount) {
            case 32:
                out[x] = static_cast<uint32_t>(line[4 * x + 3]) << 24 | static_cast<uint32_t>(line[4 * x + 2]) << 16
                    | static_cast<uint32_t>(line[4 * x + 1]) << 8 | line[4 * x];
                anyAlpha = anyAlpha || line[4 * x + 3] != 0;
                break;
            case 24:
                out[x] = 0xFF000000u | static_cast<uint32_t>(line[3 * x + 2]) << 16
                    | static_cast<uint32_t>(line[3 * x + 1]) << 8 | line[3 * x];
                break;
            default: {
                // Pixels are packed from each byte's high bits. At 4 bits, x = 3 is bit 12, so
                // byte 1 with shift 8 - 4 - 4 = 0, its low nibble.
                size_t bit = x * static_cast<size_t>(bitCount);
                int shift = 8 - bitCount - static_cast<int>(bit % 8);
                // An index past the palette's colours finds black there.
                out[x] = palette[(line[bit / 8] >> shift) & ((1u << bitCount) - 1)];
                break;
            }
            }
        }
    }
    // A 32-bit picture carries its own transparency, unless its alpha is
    // all zero, as in icons made before alpha was read: those, and every
    // other depth, are transparent where the mask says so.
    if (bitCount == 32 && anyAlpha)
        return image;
    // Every pixel is made opaque first, so a 32-bit entry whose alpha is all zero does not vanish;
    // only the mask then makes pixels transparent.
    for (uint32_t& pixel : image.pixels)
        pixel |= 0xFF000000u;
    for (size_t row = 0; row < rows && !maskRows.empty(); ++row) {
        auto* line = reinterpret_cast<const uint8_t*>(maskRows.data() + row * maskStride);
        // Mask rows are always read bottom up: only icon entries have a mask, and topDown is false
        // for them.
        size_t y = rows - 1 - row;
        uint32_t* out = image.pixels.data() + y * static_cast<size_t>(width);
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            // A set bit, read from each byte's high bit down, clears the whole pixel, colour as
            // well as alpha.
            if (line[x / 8] & (0x80 >> (x % 8)))
                out[x] = 0;
        }
    }
    return image;
}

platform::IconImage decodeEntry(std::string_view file, const IconEntry& entry)
{
    if (entry.offset >= file.size())
        throw IconError("its picture lies past the end of the file");
    // The size the directory gives may be wrong; the picture's own header
    // says how much it needs, and the file's end bounds it.
    std::string_view data = file.substr(entry.offset);
    // A PNG entry is recognised by its signature, not by the directory's bit count.
    if (data.starts_with(kPngSignature))
        return decodePng(data, kMaxIconSide);
    return decodeBitmap(data, std::nullopt);
}

}

IconFormat iconFormatOf(std::string_view head)
{
    // An icon or cursor file begins with a zero word and a type word of 1 or 2. Its six header
    // bytes include the count that readIconDirectory reads.
    if (head.size() >= 6 && head[0] == 0 && head[1] == 0 && (head[2] == 1 || head[2] == 2) && head[3] == 0)
        return IconFormat::Icon;
    if (head.starts_with(kPngSignature))
        return IconFormat::Png;
    if (head.starts_with("BM"))
        return IconFormat::Bitmap;
    if (head.starts_with("\xFF\xD8\xFF"))
        return IconFormat::Jpeg;
    return IconFormat::Unknown;
}

std::vector<IconEntry> readIconDirectory(std::string_view bytes)
{
    if (iconFormatOf(bytes) != IconFormat::Icon)
        throw IconError("it is not an icon file");
    size_t count = littleEndian16(bytes, 4);
    if (count == 0)
        throw IconError("it holds no icons");
    // Dividing keeps a large count from overflowing; the size is at least 6 here. A 40-byte file
    // has room for (40 - 6) / 16 = 2 entries.
    if ((bytes.size() - 6) / 16 < count)
        throw IconError("its directory is truncated");
    std::vector<IconEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        // Each 16-byte entry holds the width and height, then the bit count at 6, the size at 8
        // and the offset at 12.
        size_t at = 6 + 16 * i;
        IconEntry entry;
        // A size of 0 in the directory's one byte means 256.
        entry.width = static_cast<uint8_t>(bytes[at]) == 0 ? 256 : static_cast<uint8_t>(bytes[at]);
        entry.height = static_cast<uint8_t>(bytes[at + 1]) == 0 ? 256 : static_cast<uint8_t>(bytes[at + 1]);
        entry.bitCount = static_cast<int>(littleEndian16(bytes, at + 6));
        entry.size = littleEndian32(bytes, at + 8);
        entry.offset = littleEndian32(bytes, at + 12);
        entries.push_back(entry);
    }
    return entries;
}

std::vector<size_t> chooseIconEntries(const std::vector<IconEntry>& entries)
{
    std::vector<size_t> chosen;
    for (int wanted : kWindowIconSizes) {
        std::optional<size_t> best;
        // Exact first, then larger (scaling down looks better), then smaller;
        // nearer before farther; the first of equals.
        auto rank = [wanted](const IconEntry& entry) {
            // Only the width is ranked. For wanted 48 among widths 32, 64 and 40, the ranks are
            // (2, 16), (1, 16) and (2, 8), so 64 wins; the strict < keeps the earliest of equal
            // ranks.
            int difference = entry.width - wanted;
            return std::pair { difference == 0 ? 0 : difference > 0 ? 1 : 2, std::abs(difference) };
        };
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!best || rank(entries[i]) < rank(entries[*best]))
                best = i;
        }
        // Sizes that pick the same entry list it once, so a file with a single entry gives one
        // index.
        if (best && std::find(chosen.begin(), chosen.end(), *best) == chosen.end())
            chosen.push_back(*best);
    }
    return chosen;
}

std::vector<platform::IconImage> decodeIconFile(std::string_view bytes)
{
    std::vector<platform::IconImage> images;
    switch (iconFormatOf(bytes)) {
    case IconFormat::Icon: {
        std::vector<IconEntry> entries = readIconDirectory(bytes);
        for (size_t index : chooseIconEntries(entries)) {
            try {
                // The first chosen entry that fails stops the whole file. Its message numbers
                // entries from 1.
                images.push_back(scaledToFit(decodeEntry(bytes, entries[index]), kLargestWindowIcon));
            } catch (const IconError& error) {
                throw IconError("its icon " + std::to_string(index + 1) + " ("
                    + sizeText(entries[index].width, entries[index].height) + "): " + error.what());
            }
        }
        return images;
    }
    case IconFormat::Png:
        images.push_back(scaledToFit(decodePng(bytes, kMaxIconSide), kLargestWindowIcon));
        return images;
    case IconFormat::Bitmap: {
        if (bytes.size() < kBitmapFileHeaderBytes)
            throw IconError("its bitmap header is truncated");
        // The offset counts from the file's start, but decodeBitmap gets the bytes after the
        // 14-byte file header, so 14 is taken off.
        size_t pixels = littleEndian32(bytes, 10);
        if (pixels < kBitmapFileHeaderBytes)
            throw IconError("its bitmap header is damaged");
        images.push_back(scaledToFit(
            decodeBitmap(bytes.substr(kBitmapFileHeaderBytes), pixels - kBitmapFileHeaderBytes), kLargestWindowIcon));
        return images;
    }
    case IconFormat::Jpeg:
    case IconFormat::Unknown:
        break;
    }
    throw IconError("it is not an icon, PNG or BMP picture");
}

platform::IconImage scaledToFit(platform::IconImage image, int largest)
{
    int longer = std::max(image.width, image.height);
    if (longer <= largest)
        return image;
    platform::IconImage scaled;
    // Both sides scale by largest / longer in 64 bits, never below 1: 1024 × 300 with largest 256
    // gives 256 × 75.
    scaled.width = std::max(1, static_cast<int>(int64_t { image.width } * largest / longer));
    scaled.height = std::max(1, static_cast<int>(int64_t { image.height } * largest / longer));
    scaled.pixels.resize(static_cast<size_t>(scaled.width) * static_cast<size_t>(scaled.height));
    for (int y = 0; y < scaled.height; ++y) {
        // Each output pixel covers source rows from top up to bottom and columns from left up to
        // right, ends excluded, at least one of each. Going from 1024 to 256 gives 4 × 4 blocks.
        int top = static_cast<int>(int64_t { y } * image.height / scaled.height);
        int bottom = std::max(top + 1, static_cast<int>(int64_t { y + 1 } * image.height / scaled.height));
        for (int x = 0; x < scaled.width; ++x) {
            int left = static_cast<int>(int64_t { x } * image.width / scaled.width);
            int right = std::max(left + 1, static_cast<int>(int64_t { x + 1 } * image.width / scaled.width));
            // Colours are averaged weighted by their alpha, so that a
            // transparent pixel's colour does not bleed into its neighbours.
            uint64_t alpha = 0, red = 0, green = 0, blue = 0;
            for (int sy = top; sy < bottom; ++sy) {
                for (int sx = left; sx < right; ++sx) {
                    uint32_t pixel = image.pixels[static_cast<size_t>(sy) * image.width + sx];
                    uint32_t a = pixel >> 24;
                    alpha += a;
                    red += a * (pixel >> 16 & 0xFF);
                    green += a * (pixel >> 8 & 0xFF);
                    blue += a * (pixel & 0xFF);
                }
            }
            uint64_t count = static_cast<uint64_t>(bottom - top) * static_cast<uint64_t>(right - left);
            uint32_t pixel = 0;
            // Alpha is the rounded plain average, and colours are divided by the total alpha. An
            // opaque pixel of red 200 beside a transparent one gives alpha (255 + 1) / 2 = 128 and
            // red 255 × 200 / 255 = 200. An all-transparent block stays 0.
            if (alpha > 0)
                pixel = static_cast<uint32_t>((alpha + count / 2) / count) << 24
                    | static_cast<uint32_t>(red / alpha) << 16 | static_cast<uint32_t>(green / alpha) << 8
                    | static_cast<uint32_t>(blue / alpha);
            scaled.pixels[static_cast<size_t>(y) * scaled.width + x] = pixel;
        }
    }
    return scaled;
}

}
