// Reading an MP3's LAME header from bytes built here: where the real samples
// of the decoded track lie.

#include "fixtures/Mp3Frames.h"
#include "music/Mp3Gapless.h"

#include <gtest/gtest.h>

#include <string>

namespace qvz {
namespace {

using testing::FrameShape;
using testing::firstFrame;
using testing::id3Tag;

// Builds MP3 first frames from FrameShape settings and asks mp3RealSamples for the range of real
// samples: the first one, the end and the sample rate. Each changed field of the default shape
// either keeps the default one-second answer or makes the header unusable, in which case no range
// comes back. A second test feeds bytes that are not an MP3, or are cut short, and expects no
// range.
TEST(Mp3RealSamples, FromTheLameHeader)
{
    struct Case {
        const char* name;
        FrameShape shape;
        bool found;
        int64_t first;
        int64_t end;
        int rate;
    };
    auto with = [](auto change) {
        FrameShape shape;
        change(shape);
        return shape;
    };
    // Default: first = 576 + 529 = 1105, end = 46080 - 1404 + 529 = 45205. Eighty MPEG-2 frames of
    // 576 samples also hold 46080 samples, so they give the same end. With padding 100 the sum
    // would be 46080 - 100 + 529 = 46509, past the 46080 decoded samples, and the end stays at
    // 46080.
    const std::vector<Case> cases {
        // 40 frames of 1152 samples hold 1 s at 44.1 kHz plus 576 + 1404 samples.
        { "one-second-lame", FrameShape {}, true, 576 + 529, 46080 - 1404 + 529, 44100 },
        { "xing-tag", with([](auto& s) { s.tag = "Xing"; }), true, 1105, 45205, 44100 },
        { "after-id3v2", with([](auto& s) { s.id3 = id3Tag(300); }), true, 1105, 45205, 44100 },
        { "mono-48k", with([](auto& s) { s.mono = true; s.rateIndex = 1; }), true, 1105, 45205, 48000 },
        { "with-crc", with([](auto& s) { s.crc = true; }), true, 1105, 45205, 44100 },
        { "only-frame-count", with([](auto& s) { s.flags = 0x1; }), true, 1105, 45205, 44100 },
        { "mpeg2-22k", with([](auto& s) { s.versionBits = 2; s.frames = 80; }), true, 1105, 80 * 576 - 1404 + 529, 22050 },
        { "ffmpeg-encoder-name", with([](auto& s) { s.encoder = "Lavc59.37"; }), true, 1105, 45205, 44100 },
        { "padding-under-decoder-delay", with([](auto& s) { s.padding = 100; }), true, 1105, 46080, 44100 },
        { "no-frame-count", with([](auto& s) { s.flags = 0x2; }), false, 0, 0, 0 },
        { "no-lame-extension", with([](auto& s) { s.encoder = "\0\0\0\0"; }), false, 0, 0, 0 },
        { "vbri-or-other-tag", with([](auto& s) { s.tag = "VBRI"; }), false, 0, 0, 0 },
        { "layer-two", with([](auto& s) { s.versionBits = 1; }), false, 0, 0, 0 },
        { "no-frames-at-all", with([](auto& s) { s.frames = 0; }), false, 0, 0, 0 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // firstFrame turns the shape into bytes, so the reader sees only what the fixture writes.
        auto range = music::mp3RealSamples(firstFrame(row.shape));
        // An ASSERT, so a row that wrongly finds or misses a range stops there before its values
        // are read.
        ASSERT_EQ(range.has_value(), row.found);
        if (!range)
            continue;
        EXPECT_EQ(range->first, row.first);
        EXPECT_EQ(range->end, row.end);
        EXPECT_EQ(range->sampleRate, row.rate);
    }
}

TEST(Mp3RealSamples, NotAnMp3)
{
    const std::vector<std::pair<const char*, std::string>> cases {
        { "empty", "" },
        { "ogg", "OggS\0\x02" + std::string(100, '\0') },
        { "wav", "RIFF\x24\0\0\0WAVEfmt " },
        { "id3-only", id3Tag(20) },
        { "id3-size-past-the-end", "ID3\x04\0\0\x7F\x7F\x7F\x7F" },
        { "cut-inside-the-tag", firstFrame(FrameShape {}).substr(0, 60) },
        { "cut-inside-the-lame-extension", firstFrame(FrameShape {}).substr(0, 4 + 32 + 8 + 12 + 100 + 4 + 10) },
    };
    // A throw would also fail the test, so every input must come back as an empty range.
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(music::mp3RealSamples(bytes).has_value()) << name;
}

}
}
