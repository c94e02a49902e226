#pragma once
// A PNG decoder for the window icon: standalone PNG files and the PNG
// entries of icon files. It is small and needs no library: zlib's inflate is
// written out here (after Mark Adler's puff), so the whole decoder can be
// tested and fuzzed without a window system.
//
// Every colour type and bit depth of the format and Adam7 interlacing are
// read; transparency comes from the alpha channel or a tRNS chunk. Gamma,
// colour profiles and text chunks are ignored, and so are the checksums: a
// damaged file is refused where its data no longer makes sense (a bad
// compressed stream, too few or too many bytes), not for a wrong CRC.
//
// The work is bounded by the picture's dimensions, checked against
// `maxSide` before anything is decoded: the inflated data must have exactly
// the size those dimensions give.

#include "platform/IconImage.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace qvz {

// A picture the icon decoders refused; the text says why ("truncated").
class IconError : public std::runtime_error {
public:
    explicit IconError(const std::string& reason)
        : std::runtime_error(reason)
    {
    }
};

inline constexpr std::string_view kPngSignature { "\x89PNG\r\n\x1a\n", 8 };

// Decodes a whole PNG file; throws IconError when the bytes are not one or
// its width or height exceeds `maxSide`.
platform::IconImage decodePng(std::string_view bytes, int maxSide);

}
