// What the program makes of a music file before the device opens it: the
// format its first bytes announce, the sound font a MIDI tune is played with,
// and the track handed to the device.

#include "fakes/FakeFileSystem.h"
#include "fixtures/Mp3Frames.h"
#include "music/MusicFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qvz {
namespace {

using music::MusicFormat;
using testing::FakeFileSystem;

// Checks three steps the program takes before handing a music file to the device. musicFormatOf
// names the format from the first bytes, findSoundFont picks a MIDI font from two fixed folders,
// and trackFor combines both with the MP3 real-sample reader into a Track. Each test builds a
// fresh FakeFileSystem. Formats are compared through formatName, so a failure prints a word
// instead of a number; a value outside the listed ones prints '?'.
const char* formatName(MusicFormat format)
{
    switch (format) {
    case MusicFormat::Unknown:
        return "Unknown";
    case MusicFormat::Mp3:
        return "Mp3";
    case MusicFormat::Ogg:
        return "Ogg";
    case MusicFormat::Flac:
        return "Flac";
    case MusicFormat::Wav:
        return "Wav";
    case MusicFormat::Midi:
        return "Midi";
    }
    return "?";
}

// A RIFF file's first twelve bytes: its tag, the size of what follows, its form.
std::string riff(const char* form)
{
    // The length 8 is given because the bytes hold zeros, which would end a C string early; the
    // form's four letters follow, making twelve bytes.
    return std::string("RIFF\x24\x10\0\0", 8) + form;
}

// Given with its length of 12 for the same reason: the zero bytes would otherwise cut the string
// short.
const std::string kMidiHead = std::string("MThd\0\0\0\x06\0\0\0\x01", 12);

TEST(MusicFormat, ByTheFirstBytes)
{
    struct Case {
        const char* name;
        std::string head;
        MusicFormat expected;
    };
    // RIFF counts only with the form RMID or WAVE and all twelve bytes present; eleven bytes give
    // Unknown. The magic words are matched with their letter case, so 'oggs' is Unknown. A lone
    // 0xFF byte is too short to be taken as a frame sync.
    const std::vector<Case> cases {
        { "standard-midi-file", kMidiHead, MusicFormat::Midi },
        { "riff-rmid-midi", riff("RMID"), MusicFormat::Midi },
        { "riff-wave", riff("WAVE"), MusicFormat::Wav },
        { "riff-of-another-form", riff("AVI "), MusicFormat::Unknown },
        { "riff-cut-before-its-form", riff("WAVE").substr(0, 11), MusicFormat::Unknown },
        { "id3v2-tag", std::string("ID3\x04\0\0\0\0\x02\x01", 10), MusicFormat::Mp3 },
        { "mpeg1-frame-sync", "\xFF\xFB\x90\x64", MusicFormat::Mp3 },
        { "mpeg2-frame-sync", "\xFF\xF3\x48\xC4", MusicFormat::Mp3 },
        { "sync-bits-incomplete", "\xFF\xD8\xFF\xE0", MusicFormat::Unknown },
        { "lone-ff", "\xFF", MusicFormat::Unknown },
        { "ogg", std::string("OggS\0\x02", 6), MusicFormat::Ogg },
        { "flac", std::string("fLaC\0\0\0\x22", 8), MusicFormat::Flac },
        { "tracker-module", "Extended Mod", MusicFormat::Unknown },
        { "lower-case-ogg", "oggs", MusicFormat::Unknown },
        { "empty", "", MusicFormat::Unknown },
    };
    for (const auto& row : cases)
        EXPECT_STREQ(formatName(music::musicFormatOf(row.head)), formatName(row.expected)) << row.name;
}

// The three preferred fonts, in the order findSoundFont tries them: the sf3 default, then the sf2
// default, then TimGM6mb.
constexpr const char* kSf3Default = "/usr/share/sounds/sf3/default-GM.sf3";
constexpr const char* kSf2Default = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr const char* kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(SoundFont, ThePreferredFilesThenTheFirstFileOfEachFolder)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> emptyFolders;
        std::optional<std::string> expected;
    };
    // After the preferred names, the sf3 folder's first file by name wins, then the sf2 folder's.
    // A folder holding only a subfolder counts as empty, and fonts outside the two folders are
    // never found. For example, zeta.sf3 and beta.sf3 give beta.sf3 although zeta was added first.
    const std::vector<Case> cases {
        { "all-three-preferred", { kTimGm, kSf2Default, kSf3Default }, {}, kSf3Default },
        { "sf2-default-before-other-sf3-fonts", { "/usr/share/sounds/sf3/alpha.sf3", kSf2Default, kTimGm }, {},
            kSf2Default },
        { "timgm6mb-before-other-fonts", { "/usr/share/sounds/sf3/alpha.sf3", "/usr/share/sounds/sf2/alpha.sf2", kTimGm },
            {}, kTimGm },
        { "first-file-of-the-sf3-folder",
            { "/usr/share/sounds/sf3/zeta.sf3", "/usr/share/sounds/sf3/beta.sf3", "/usr/share/sounds/sf2/alpha.sf2" },
            {}, "/usr/share/sounds/sf3/beta.sf3" },
        { "sf2-folder-when-sf3-is-empty", { "/usr/share/sounds/sf2/zeta.sf2", "/usr/share/sounds/sf2/beta.sf2" },
            { "/usr/share/sounds/sf3" }, "/usr/share/sounds/sf2/beta.sf2" },
        { "a-subfolder-is-not-a-font", { "/usr/share/sounds/sf3/aaa/inner.sf3", "/usr/share/sounds/sf2/zeta.sf2" }, {},
            "/usr/share/sounds/sf2/zeta.sf2" },
        { "fonts-elsewhere-are-not-looked-for", { "/usr/share/soundfonts/FluidR3_GM.sf2" }, {}, std::nullopt },
        { "both-folders-empty", {}, { "/usr/share/sounds/sf3", "/usr/share/sounds/sf2" }, std::nullopt },
        { "no-folders", {}, {}, std::nullopt },
    };
    for (const auto& row : cases) {
        FakeFileSystem files;
        // A folder is listed in no particular order, so the first file is
        // the first by name whatever order the system gives.
        files.listInReverse();
        for (const std::string& path : row.files)
            files.setFile(path, "sfbk");
        for (const std::string& folder : row.emptyFolders)
            files.setEmptyFolder(folder);
        EXPECT_EQ(music::findSoundFont(files), row.expected) << row.name;
    }
}

TEST(MusicTrack, WhatTheDeviceIsTold)
{
    // The default shape gives its first real sample at 1105 and a rate of 44100, as in the gapless
    // test; the zeros only lengthen the file.
    const std::string lameMp3 = testing::firstFrame({}) + std::string(4096, '\0');
    testing::FrameShape withoutLame;
    // An empty encoder name leaves the frame without a usable LAME header, so the track gets no
    // real-sample range.
    withoutLame.encoder = "";
    struct Case {
        const char* name;
        // Nothing: the file is there but cannot be read.
        std::optional<std::string> contents;
        bool soundFontInstalled;
        // The device builds its decoder from the format.
        MusicFormat format;
        std::optional<std::string> soundFont;
        // The first real sample, when the track is to be played from there.
        std::optional<int64_t> firstRealSample;
    };
    // Only MIDI, also when wrapped as RIFF RMID, gets the font, and only when one is installed.
    // Only an MP3 with a LAME header gets a first real sample, also when a 2000-byte ID3v2 tag
    // comes first. Empty files and unreadable files both come out Unknown.
    const std::vector<Case> cases {
        { "midi-with-a-sound-font", kMidiHead + std::string(100, '\0'), true, MusicFormat::Midi, kSf3Default, std::nullopt },
        { "rmid-with-a-sound-font", riff("RMID") + kMidiHead, true, MusicFormat::Midi, kSf3Default, std::nullopt },
        { "midi-on-a-machine-without-fonts", kMidiHead, false, MusicFormat::Midi, std::nullopt, std::nullopt },
        { "mp3-with-a-lame-header", lameMp3, true, MusicFormat::Mp3, std::nullopt, 576 + 529 },
        { "mp3-with-a-lame-header-after-a-tag", testing::id3Tag(2000) + lameMp3, true, MusicFormat::Mp3, std::nullopt, 576 + 529 },
        { "mp3-without-a-lame-header", testing::firstFrame(withoutLame), true, MusicFormat::Mp3, std::nullopt, std::nullopt },
        { "ogg", std::string("OggS\0\x02", 6) + std::string(100, '\0'), true, MusicFormat::Ogg, std::nullopt, std::nullopt },
        { "empty-file", "", true, MusicFormat::Unknown, std::nullopt, std::nullopt },
        { "unreadable-file", std::nullopt, true, MusicFormat::Unknown, std::nullopt, std::nullopt },
    };
    const std::string path = "/menu/music/theme";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeFileSystem files;
        // An unreadable file is present but fails to read, which differs from the missing file in
        // the next test.
        if (row.contents)
            files.setFile(path, *row.contents);
        else
            files.setUnreadableFile(path);
        // Only the sf3 default is installed, so it is the expected font in every MIDI row.
        if (row.soundFontInstalled)
            files.setFile(kSf3Default, "sfbk");
        platform::Track track = music::trackFor(files, path);
        EXPECT_EQ(track.path, path);
        EXPECT_EQ(formatName(track.format), formatName(row.format));
        EXPECT_EQ(track.soundFont, row.soundFont);
        EXPECT_EQ(track.realSamples.has_value(), row.firstRealSample.has_value());
        // The values are compared only when both sides have a range; the line above already fails
        // a row where just one of them does.
        if (track.realSamples && row.firstRealSample) {
            EXPECT_EQ(track.realSamples->first, *row.firstRealSample);
            EXPECT_EQ(track.realSamples->sampleRate, 44100);
        }
    }
}

// The file is absent but a font is installed: trackFor still keeps the path and gives Unknown with
// neither a font nor a range, and throws nothing.
TEST(MusicTrack, AMissingFileGivesAPlainTrack)
{
    FakeFileSystem files;
    files.setFile(kSf3Default, "sfbk");
    platform::Track track = music::trackFor(files, "/menu/gone.mid");
    EXPECT_EQ(track.path, "/menu/gone.mid");
    EXPECT_EQ(formatName(track.format), formatName(MusicFormat::Unknown));
    EXPECT_FALSE(track.soundFont);
    EXPECT_FALSE(track.realSamples);
}

}
}
