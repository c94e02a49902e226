#pragma once
// The bounds within which a picture a menu names for the frame is read, so
// that neither a huge file nor a small file of huge dimensions (a PNG of a
// few hundred kilobytes can unpack to gigabytes) holds up the start. A
// picture past either bound is drawn from the colours, as one that cannot
// be read at all. Title pictures are a few hundred pixels across, even at
// twice the resolution.

#include <cstddef>
#include <cstdint>

namespace qvz::platform {

inline constexpr size_t kMaxFramePictureBytes = size_t { 8 } * 1024 * 1024;
// 2048 × 2048: 16 MiB once decoded.
inline constexpr int64_t kMaxFramePicturePixels = int64_t { 2048 } * 2048;

}
