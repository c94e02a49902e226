/*
 * Decodes a PNG held in memory into an image of 32-bit pixels packed as alpha, red, green and blue
 * from the high byte down, using a zlib inflater of its own. PngReader::read first walks the
 * chunks, taking the header, palette, transparency and the concatenated compressed data. It then
 * works out exactly how many filtered bytes the passes need, and Inflater must produce precisely
 * that many. Each pass is then unfiltered in place and its pixels are scattered into the image.
 * The header's sides are checked against maxSide before the pixel array is sized, and any fault
 * throws IconError with a short reason.
 */
#include "startup/PngPicture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace qvz {

namespace {

// --- Inflate (RFC 1950 and 1951).

constexpr int kMaxCodeBits = 15;
// 256 literals, the end-of-block symbol and 29 length symbols; a dynamic header asking for more is
// refused.
constexpr int kMaxLiteralLengthCodes = 286;
constexpr int kMaxDistanceCodes = 30;
// The fixed code gives lengths to 288 symbols, but 286 and 287 are never valid; codes() rejects
// them after decoding. This is also the size of the symbol table.
constexpr int kFixedLiteralLengthCodes = 288;

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct Huffman {
    // count[0] counts unused symbols; decode() starts at length 1 and never reads it.
    std::array<uint16_t, kMaxCodeBits + 1> count {};
    std::array<uint16_t, kFixedLiteralLengthCodes> symbol {};
};

// Builds the code from the code lengths; false when they give more codes
// than the bits allow. An incomplete code is allowed: RFC 1951 permits a
// single distance code, and a symbol that is never coded cannot be met.
bool buildHuffman(Huffman& code, const uint8_t* lengths, int symbols)
{
    code.count.fill(0);
    for (int i = 0; i < symbols; ++i)
        ++code.count[lengths[i]];
    // An all-zero set builds an empty code. Decoding with it then throws after 15 bits, because no
    // length has a count.
    if (code.count[0] == symbols)
        return true;
    // `left` is the number of codes still free at the current length, starting from one code of
    // length zero and doubling per bit. Lengths {1,1} leave 0 free (complete), while {1,1,1} give
    // 2 - 3 = -1 and are refused.
    int left = 1;
    for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
        left <<= 1;
        left -= code.count[bits];
        if (left < 0)
            return false;
    }
    // offsets[n] is where symbols of length n begin in `symbol`. With one code of length 1 and two
    // of length 2, offsets[1] = 0, offsets[2] = 1 and offsets[3] = 3.
    std::array<uint16_t, kMaxCodeBits + 1> offsets {};
    for (int bits = 1; bits < kMaxCodeBits; ++bits)
        offsets[bits + 1] = static_cast<uint16_t>(offsets[bits] + code.count[bits]);
    // Within one length, symbols go in increasing order, which is the canonical code order
    // decode() relies on.
    for (int i = 0; i < symbols; ++i) {
        if (lengths[i] != 0)
            code.symbol[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
    }
    return true;
}

// Reads the compressed bits least significant first and appends to the caller's string, never past
// `expected` bytes. The fixed tables are built the first time a fixed block is met.
class Inflater {
public:
    Inflater(std::string_view input, std::string& output, size_t expected)
        : m_input(input)
        , m_output(output)
        , m_expected(expected)
    {
    }

    // Inflates one zlib stream into exactly `expected` bytes; throws
    // IconError otherwise.
    void run()
    {
        if (m_input.size() < 2)
            throw IconError("its compressed data is truncated");
        auto method = static_cast<uint8_t>(m_input[0]);
        auto flags = static_cast<uint8_t>(m_input[1]);
        // zlib header: method 8 (deflate), a window of at most 32K, the two bytes read as a 16-bit
        // number divisible by 31 (0x78 0x9C is 30876 = 31 × 996), and no preset dictionary.
        if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method * 256 + flags) % 31 != 0 || (flags & 0x20) != 0)
            throw IconError("its compressed data has a bad header");
        m_position = 2;
        bool last = false;
        while (!last) {
            // Every block starts with its last-block bit, then a 2-bit type; type 3 is reserved.
            last = bits(1) != 0;
            switch (bits(2)) {
            case 0:
                stored();
                break;
            case 1:
                fixed();
                break;
            case 2:
                dynamic();
                break;
            default:
                throw IconError("its compressed data is damaged");
            }
        }
        // put() and stored() already stop output beyond `expected`, so only short output can reach
        // here.
        if (m_output.size() != m_expected)
            throw IconError("its pixel data is truncated");
    }

private:
    // New bytes go above the bits left over, and at most 7 bits remain after a call. From byte
    // 0xB5, bits(3) returns 5 and leaves 0x16 in 5 bits.
    int bits(int need)
    {
        uint32_t value = m_bitBuffer;
        while (m_bitCount < need) {
            if (m_position >= m_input.size())
                throw IconError("its compressed data is truncated");
            value |= static_cast<uint32_t>(static_cast<uint8_t>(m_input[m_position++])) << m_bitCount;
            m_bitCount += 8;
        }
        m_bitBuffer = value >> need;
        m_bitCount -= need;
        return static_cast<int>(value & ((1u << need) - 1));
    }

    void put(char byte)
    {
        if (m_output.size() >= m_expected)
            throw IconError("its compressed data holds more pixels than its size");
        m_output += byte;
    }

    void stored()
    {
        // A stored block starts on a byte boundary. The leftover bits all come from the last byte
        // already consumed, so dropping them aligns m_position with the length field.
        m_bitBuffer = 0;
        m_bitCount = 0;
        if (m_input.size() - m_position < 4)
            throw IconError("its compressed data is truncated");
        auto byteAt = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(m_input[m_position + i])); };
        uint32_t length = byteAt(0) | byteAt(1) << 8;
        uint32_t complement = byteAt(2) | byteAt(3) << 8;
        // The length is followed by its ones' complement; a length of 5 must come with 0xFFFA.
        if (length != (~complement & 0xFFFF))
            throw IconError("its compressed data is damaged");
        m_position += 4;
        if (m_input.size() - m_position < length)
            throw IconError("its compressed data is truncated");
        if (m_expected - m_output.size() < length)
            throw IconError("its compressed data holds more pixels than its size");
        m_output.append(m_input.substr(m_position, length));
        m_position += length;
    }

    // Huffman codes are packed most significant bit first, so the code is read one bit at a time.
    // `first` is the first code of the current length and `index` is where its symbols start. For
    // A=0, B=10, C=11, the bits 1 then 0 give value 2 at length 2, which is below first 2 + count
    // 2, so symbol[1 + 0] is B.
    int decode(const Huffman& code)
    {
        int value = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= kMaxCodeBits; ++length) {
            value |= bits(1);
            int count = code.count[length];
            if (value - count < first)
                return code.symbol[index + (value - first)];
            index += count;
            first += count;
            first <<= 1;
            value <<= 1;
        }
        throw IconError("its compressed data is damaged");
    }

    void codes(const Huffman& literalLength, const Huffman& distance)
    {
        static constexpr std::array<uint16_t, 29> kLengthBase { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
        static constexpr std::array<uint8_t, 29> kLengthExtra { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3,
            3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
        static constexpr std::array<uint16_t, 30> kDistanceBase { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
        static constexpr std::array<uint8_t, 30> kDistanceExtra { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
            8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
        // Runs until the end-of-block symbol 256; symbols below it are literal bytes.
        for (;;) {
            int symbol = decode(literalLength);
            if (symbol < 256) {
                put(static_cast<char>(symbol));
                continue;
            }
            if (symbol == 256)
                return;
            // Length symbols 257 to 285 become a base plus extra bits. Symbol 266 is index 9, base
            // 13 with one extra bit, so 13 or 14.
            symbol -= 257;
            if (symbol >= 29)
                throw IconError("its compressed data is damaged");
            size_t length = kLengthBase[symbol] + static_cast<size_t>(bits(kLengthExtra[symbol]));
            int distanceSymbol = decode(distance);
            if (distanceSymbol >= 30)
                throw IconError("its compressed data is damaged");
            size_t back = kDistanceBase[distanceSymbol] + static_cast<size_t>(bits(kDistanceExtra[distanceSymbol]));
            // A distance may not reach before the first byte this stream produced.
            if (back > m_output.size())
                throw IconError("its compressed data is damaged");
            // Copies byte by byte so that an overlapping copy repeats itself: distance 1 with
            // length 4 writes the last byte four times, because m_output grows with each put().
            for (size_t i = 0; i < length; ++i)
                put(m_output[m_output.size() - back]);
        }
    }

    void fixed()
    {
        if (!m_fixedBuilt) {
            std::array<uint8_t, kFixedLiteralLengthCodes> lengths {};
            for (int i = 0; i < kFixedLiteralLengthCodes; ++i)
                lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            buildHuffman(m_fixedLiteralLength, lengths.data(), kFixedLiteralLengthCodes);
            lengths.fill(5);
            buildHuffman(m_fixedDistance, lengths.data(), kMaxDistanceCodes);
            m_fixedBuilt = true;
        }
        codes(m_fixedLiteralLength, m_fixedDistance);
    }

    void dynamic()
    {
        static constexpr std::array<uint8_t, 19> kOrder { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1,
            15 };
        // The counts of literal/length codes, distance codes and code-length codes. The
        // code-length lengths arrive in kOrder's order, and those not sent stay zero.
        int literalLengthCount = bits(5) + 257;
        int distanceCount = bits(5) + 1;
        int lengthCodeCount = bits(4) + 4;
        if (literalLengthCount > kMaxLiteralLengthCodes || distanceCount > kMaxDistanceCodes)
            throw IconError("its compressed data is damaged");
        // Both sets of lengths share one array because a repeat may run from the literal/length
        // lengths into the distance lengths.
        std::array<uint8_t, kMaxLiteralLengthCodes + kMaxDistanceCodes> lengths {};
        for (int i = 0; i < lengthCodeCount; ++i)
            lengths[kOrder[i]] = static_cast<uint8_t>(bits(3));
        Huffman lengthCode;
        if (!buildHuffman(lengthCode, lengths.data(), 19))
            throw IconError("its compressed data is damaged");
        int total = literalLengthCount + distanceCount;
        for (int index = 0; index < total;) {
            int symbol = decode(lengthCode);
            if (symbol < 16) {
                lengths[index++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t repeated = 0;
            int times = 0;
            // 16 repeats the previous length 3 to 6 times; 17 writes 3 to 10 zeros; 18 writes 11
            // to 138 zeros.
            if (symbol == 16) {
                if (index == 0)
                    throw IconError("its compressed data is damaged");
                repeated = lengths[index - 1];
                times = 3 + bits(2);
            } else if (symbol == 17) {
                times = 3 + bits(3);
            } else {
                times = 11 + bits(7);
            }
            if (index + times > total)
                throw IconError("its compressed data is damaged");
            while (times-- > 0)
                lengths[index++] = repeated;
        }
        // Without a code for end-of-block, the block could never end.
        if (lengths[256] == 0)
            throw IconError("its compressed data is damaged");
        Huffman literalLength;
        Huffman distance;
        if (!buildHuffman(literalLength, lengths.data(), literalLengthCount)
            || !buildHuffman(distance, lengths.data() + literalLengthCount, distanceCount))
            throw IconError("its compressed data is damaged");
        codes(literalLength, distance);
    }

    std::string_view m_input;
    std::string& m_output;
    size_t m_expected;
    size_t m_position = 0;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    bool m_fixedBuilt = false;
    Huffman m_fixedLiteralLength;
    Huffman m_fixedDistance;
};

// --- PNG.

uint32_t bigEndian32(std::string_view bytes, size_t at)
{
    // The caller guarantees four bytes at `at`.
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Fields of the IHDR chunk. channels() follows the colour type: 0 grey and 3 palette index have
// one, 2 RGB has three, 4 grey with alpha has two, and 6 RGBA has four.
struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int colourType = 0;
    bool interlaced = false;

    int channels() const
    {
        switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
        }
    }
    int bitsPerPixel() const { return channels() * depth; }
    // Rounds up to whole bytes: 10 columns of 1-bit grey take 2 bytes, and 10 columns of 16-bit
    // RGB take 60.
    size_t rowBytes(uint32_t columns) const { return (static_cast<size_t>(columns) * bitsPerPixel() + 7) / 8; }
};

void checkHeader(const Header& header, int maxSide)
{
    // Runs before any pixel storage is sized, so a huge claimed size costs nothing.
    if (header.width == 0 || header.height == 0)
        throw IconError("it has no pixels");
    if (header.width > static_cast<uint32_t>(maxSide) || header.height > static_cast<uint32_t>(maxSide))
        throw IconError("it is " + std::to_string(header.width) + " \u00d7 " + std::to_string(header.height)
            + " pixels, more than " + std::to_string(maxSide) + " on a side");
    // The depths PNG allows for each colour type; any other colour type is refused.
    bool valid = false;
    switch (header.colourType) {
    case 0:
        valid = header.depth == 1 || header.depth == 2 || header.depth == 4 || header.depth == 8 || header.depth == 16;
        break;
    case 3:
        valid = header.depth == 1 || header.depth == 2 || header.depth == 4 || header.depth == 8;
        break;
    case 2:
    case 4:
    case 6:
        valid = header.depth == 8 || header.depth == 16;
        break;
    default:
        break;
    }
    if (!valid)
        throw IconError("its PNG header is damaged");
}

struct Pass {
    // Each pass takes every dx-th column from x0 and every dy-th row from y0. The seven Adam7
    // passes together cover each pixel once, as does the single non-interlaced pass.
    uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 { { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
    { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } } };
constexpr Pass kWholePicture { 0, 0, 1, 1 };

uint32_t passSpan(uint32_t size, uint32_t start, uint32_t step)
{
    // Counts the positions start, start + step and so on below size. Width 10 with start 4 and
    // step 8 gives (6 + 7) / 8 = 1; width 4 with start 4 gives 0.
    return size > start ? (size - start + step - 1) / step : 0;
}

// Undoes the row filters of one pass in place; `data` holds rows of a filter
// byte followed by `rowBytes` bytes.
void unfilter(uint8_t* data, uint32_t rows, size_t rowBytes, size_t pixelBytes)
{
    // `previous` is null on the first row, so up and up-left read as zero there. `pixelBytes` is
    // the distance to the byte of the same channel in the pixel to the left.
    const uint8_t* previous = nullptr;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t filter = data[0];
        uint8_t* row = data + 1;
        for (size_t i = 0; i < rowBytes; ++i) {
            int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            int up = previous ? previous[i] : 0;
            int upLeft = previous && i >= pixelBytes ? previous[i - pixelBytes] : 0;
            int add = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                add = (left + up) / 2;
                break;
            case 4: {
                int estimate = left + up - upLeft;
                int toLeft = std::abs(estimate - left);
                int toUp = std::abs(estimate - up);
                int toUpLeft = std::abs(estimate - upLeft);
                // Paeth prefers left, then up, then up-left when the distances tie.
                add = toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
                break;
            }
            default:
                throw IconError("its pixel data is damaged");
            }
            // The sum wraps modulo 256 through the cast, as the filters require.
            row[i] = static_cast<uint8_t>(row[i] + add);
        }
        // Later rows must see this row's reconstructed bytes, which now sit in place.
        previous = row;
        data += rowBytes + 1;
    }
}

struct Palette {
    // Entries start opaque; readChunks() later replaces their alpha from tRNS.
    std::array<uint32_t, 256> colours {};
    int size = 0;
};

class PngReader {
public:
    PngReader(std::string_view bytes, int maxSide)
        : m_bytes(bytes)
        , m_maxSide(maxSide)
    {
    }

    platform::IconImage read()
    {
        if (!m_bytes.starts_with(kPngSignature))
            throw IconError("it is not a PNG picture");
        readChunks();
        platform::IconImage image;
        image.width = static_cast<int>(m_header.width);
        image.height = static_cast<int>(m_header.height);
        // Each pixel is written by exactly one pass, so the zero fill is always overwritten.
        image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
        std::string data;
        size_t expected = 0;
        // Each row carries a filter byte. A non-interlaced 10 × 10 8-bit grey picture needs 10 ×
        // 11 = 110 bytes.
        for (const Pass& pass : passes())
            expected += passBytes(pass);
        data.reserve(expected);
        Inflater(m_compressed, data, expected).run();
        auto* cursor = reinterpret_cast<uint8_t*>(data.data());
        for (const Pass& pass : passes()) {
            uint32_t columns = passSpan(m_header.width, pass.x0, pass.dx);
            uint32_t rows = passSpan(m_header.height, pass.y0, pass.dy);
            if (columns == 0 || rows == 0)
                continue;
            size_t rowBytes = m_header.rowBytes(columns);
            // A 16-bit RGBA pixel gives 8 bytes; sub-byte depths give 0, which is raised to 1.
            unfilter(cursor, rows, rowBytes, std::max<size_t>(1, static_cast<size_t>(m_header.bitsPerPixel()) / 8));
            for (uint32_t y = 0; y < rows; ++y) {
                const uint8_t* row = cursor + 1 + y * (rowBytes + 1);
                // Row y of a pass lands on picture row y0 + y·dy, and column x on x0 + x·dx.
                uint32_t* out = image.pixels.data() + static_cast<size_t>(pass.y0 + y * pass.dy) * image.width;
                for (uint32_t x = 0; x < columns; ++x)
                    out[pass.x0 + x * pass.dx] = pixel(row, x);
            }
            // Steps past this pass's bytes, the same amount passBytes() counted.
            cursor += rows * (rowBytes + 1);
        }
        return image;
    }

private:
    void readChunks()
    {
        // Each chunk has a 4-byte length, a 4-byte type, its data and a 4-byte trailer: 12 bytes
        // besides its data.
        size_t at = kPngSignature.size();
        bool sawHeader = false;
        bool sawEnd = false;
        while (!sawEnd) {
            // Running out of bytes before IEND throws.
            if (m_bytes.size() - at < 12)
                throw IconError("it is truncated");
            uint32_t length = bigEndian32(m_bytes, at);
            std::string_view type = m_bytes.substr(at + 4, 4);
            // Compares against the bytes that remain, so at + 12 + length never overflows.
            if (length > m_bytes.size() - at - 12)
                throw IconError("it is truncated");
            std::string_view data = m_bytes.substr(at + 8, length);
            at += 12 + static_cast<size_t>(length);
            if (!sawHeader) {
                // IHDR must come first and hold 13 bytes. Its last three bytes are the compression
                // method, the filter method and the interlace flag.
                if (type != "IHDR" || length != 13)
                    throw IconError("its PNG header is damaged");
                m_header.width = bigEndian32(data, 0);
                m_header.height = bigEndian32(data, 4);
                m_header.depth = static_cast<uint8_t>(data[8]);
                m_header.colourType = static_cast<uint8_t>(data[9]);
                if (data[10] != 0 || data[11] != 0 || static_cast<uint8_t>(data[12]) > 1)
                    throw IconError("its PNG header is damaged");
                m_header.interlaced = data[12] == 1;
                checkHeader(m_header, m_maxSide);
                sawHeader = true;
            } else if (type == "PLTE") {
                // At most 256 three-byte entries; a later PLTE overwrites the entries it gives.
                if (length % 3 != 0 || length / 3 > 256)
                    throw IconError("its palette is damaged");
                m_palette.size = static_cast<int>(length / 3);
                for (int i = 0; i < m_palette.size; ++i) {
                    auto channel = [&](int c) { return static_cast<uint32_t>(static_cast<uint8_t>(data[3 * i + c])); };
                    m_palette.colours[i] = 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
                }
            } else if (type == "tRNS") {
                // Kept raw, since its meaning depends on the colour type: one alpha byte per
                // palette entry, or a 16-bit key colour for grey and RGB.
                m_transparency = data;
            } else if (type == "IDAT") {
                // The compressed stream may be split across several IDAT chunks; other chunk types
                // are stepped over.
                m_compressed.append(data);
            } else if (type == "IEND") {
                sawEnd = true;
            }
        }
        if (m_compressed.empty())
            throw IconError("it holds no pixel data");
        if (m_header.colourType == 3) {
            if (m_palette.size == 0)
                throw IconError("its palette is missing");
            // Entries past the end of tRNS stay opaque.
            for (size_t i = 0; i < m_transparency.size() && i < 256; ++i)
                m_palette.colours[i] = (m_palette.colours[i] & 0x00FFFFFFu)
                    | static_cast<uint32_t>(static_cast<uint8_t>(m_transparency[i])) << 24;
        }
    }

    std::vector<Pass> passes() const
    {
        if (m_header.interlaced)
            return { kAdam7.begin(), kAdam7.end() };
        return { kWholePicture };
    }

    size_t passBytes(const Pass& pass) const
    {
        uint32_t columns = passSpan(m_header.width, pass.x0, pass.dx);
        uint32_t rows = passSpan(m_header.height, pass.y0, pass.dy);
        if (columns == 0 || rows == 0)
            return 0;
        return static_cast<size_t>(rows) * (m_header.rowBytes(columns) + 1);
    }

    // Sample `index` of a row, at the picture's bit depth.
    uint32_t sample(const uint8_t* row, size_t index) const
    {
        switch (m_header.depth) {
        case 16:
            return static_cast<uint32_t>(row[2 * index]) << 8 | row[2 * index + 1];
        case 8:
            return row[index];
        default: {
            size_t bit = index * static_cast<size_t>(m_header.depth);
            int shift = 8 - m_header.depth - static_cast<int>(bit % 8);
            return (row[bit / 8] >> shift) & ((1u << m_header.depth) - 1);
        }
        }
    }

    // A sample scaled to eight bits.
    uint32_t eightBits(uint32_t value) const
    {
        // 16-bit values keep their high byte. Smaller depths scale to the full range: depth 4,
        // value 10 gives 10 × 255 / 15 = 170.
        switch (m_header.depth) {
        case 16:
            return value >> 8;
        case 8:
            return value;
        default:
            return value * 255 / ((1u << m_header.depth) - 1);
        }
    }

    // The tRNS chunk's sample `index`, a 16-bit value whatever the depth.
    std::optional<uint32_t> transparentSample(size_t index) const
    {
        // When tRNS is too short this is empty, and comparing it with a sample is false, so the
        // pixel stays opaque.
        if (m_transparency.size() < 2 * index + 2)
            return std::nullopt;
        return static_cast<uint32_t>(static_cast<uint8_t>(m_transparency[2 * index])) << 8
            | static_cast<uint8_t>(m_transparency[2 * index + 1]);
    }

    uint32_t pixel(const uint8_t* row, uint32_t x) const
    {
        // The index of this pixel's first sample in the row.
        size_t first = static_cast<size_t>(x) * m_header.channels();
        switch (m_header.colourType) {
        case 0: {
            uint32_t grey = sample(row, first);
            // The key is compared with the raw sample before scaling, so 16-bit keys match
            // exactly.
            uint32_t alpha = transparentSample(0) == grey ? 0 : 0xFF;
            uint32_t level = eightBits(grey);
            return alpha << 24 | level << 16 | level << 8 | level;
        }
        case 2: {
            uint32_t red = sample(row, first);
            uint32_t green = sample(row, first + 1);
            uint32_t blue = sample(row, first + 2);
            bool transparent = transparentSample(0) == red && transparentSample(1) == green && transparentSample(2) == blue;
            return (transparent ? 0u : 0xFFu) << 24 | eightBits(red) << 16 | eightBits(green) << 8 | eightBits(blue);
        }
        case 3: {
            uint32_t index = sample(row, first);
            // An index past the palette's entries throws.
            if (index >= static_cast<uint32_t>(m_palette.size))
                throw IconError("its palette is damaged");
            return m_palette.colours[index];
        }
        case 4: {
            uint32_t level = eightBits(sample(row, first));
            return eightBits(sample(row, first + 1)) << 24 | level << 16 | level << 8 | level;
        }
        default:
            // Colour type 6: red, green, blue, then alpha in the file's sample order.
            return eightBits(sample(row, first + 3)) << 24 | eightBits(sample(row, first)) << 16
                | eightBits(sample(row, first + 1)) << 8 | eightBits(sample(row, first + 2));
        }
    }

    std::string_view m_bytes;
    int m_maxSide;
    Header m_header;
    Palette m_palette;
    std::string_view m_transparency;
    std::string m_compressed;
};

}

platform::IconImage decodePng(std::string_view bytes, int maxSide)
{
    // Throws IconError for every picture it cannot decode.
    return PngReader(bytes, maxSide).read();
}

}
