#pragma once
// The splash picture decoder, on libjpeg-turbo.
//
// Only the part of a picture that a window can show is ever decoded: the
// picture is drawn from the window's top-left corner, so rows below the window
// are never read and columns right of it are cropped away while decoding. A
// file that claims huge dimensions therefore costs no more than one that
// fits. The picture is read from its file a buffer at a time, never more than
// kJpegFileLimit bytes of it; a longer file is taken as ending there. What the
// decoder must hold whole regardless (the coefficients of a
// progressive or multi-scan picture) is capped by kJpegMemoryLimit, beyond
// which the picture is refused with the library's error.
//
// The work is bounded as well: a picture of more than kJpegScanLimit scans,
// or one whose decoding takes longer than kJpegTimeLimit, is refused as
// damaged (kJpegTooMuchWork). A progressive picture of a few hundred
// kilobytes can otherwise repeat its scans thousands of times and keep the
// decoder busy for minutes; an ordinary one has about ten.

#include "platform/FileSystem.h"
#include "platform/SplashWindow.h"

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace qvz {

inline constexpr long kJpegMemoryLimit = 64L * 1024 * 1024;
inline constexpr size_t kJpegFileLimit = size_t { 64 } * 1024 * 1024;
// libjpeg-turbo's own fuzzing harnesses stop at the same number of scans.
inline constexpr int kJpegScanLimit = 500;
inline constexpr std::chrono::milliseconds kJpegTimeLimit { 1000 };
// The message number a picture past the work bounds is refused with:
// libjpeg's JERR_BAD_PROGRESSION, the fault of a progression that makes no
// sense, which is what thousands of scans are.
inline constexpr int kJpegTooMuchWork = 16;

// The work one check or decode may take; tests narrow it.
struct JpegBounds {
    int maxScans = kJpegScanLimit;
    std::chrono::milliseconds maxTime = kJpegTimeLimit;
};

// A picture the decoder refused. The text is the class library's, "JPEG error
// #%d", with libjpeg's own message number.
class JpegError : public std::runtime_error {
public:
    explicit JpegError(int messageCode);
    int messageCode() const { return m_messageCode; }

private:
    int m_messageCode;
};

// Checks that the bytes hold a JPEG picture the decoder can start on (its
// markers up to the first scan, its colour space, the memory it needs);
// throws JpegError when not.
void checkJpeg(platform::InputFile& file, const JpegBounds& bounds = {});
void checkJpeg(std::string_view bytes, const JpegBounds& bounds = {});

// Decodes the top-left maxWidth x maxHeight pixels of the picture (fewer when
// the picture is smaller). Damaged or missing data after a good start is
// tolerated the way libjpeg tolerates it (warnings only, grey where data is
// missing); everything else throws JpegError. Greyscale and CMYK pictures come
// out as RGB.
platform::Picture decodeJpeg(platform::InputFile& file, int maxWidth, int maxHeight, const JpegBounds& bounds = {});
platform::Picture decodeJpeg(std::string_view bytes, int maxWidth, int maxHeight, const JpegBounds& bounds = {});

}
