#pragma once
// What the program makes of a music file before the device opens it: its
// format by its first bytes, where an MP3's real samples lie, and the General
// MIDI sound font a MIDI tune is synthesised with. The player and the menu
// checker both go through here, so they never disagree about a file.

#include "platform/FileSystem.h"
#include "platform/MediaPlayer.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qvz::music {

using platform::MusicFormat;

// How many of a file's first bytes musicFormatOf() looks at; enough for the
// ID3v2 tag's header as well (kId3v2HeaderSize).
inline constexpr size_t kMusicHeadBytes = 12;

// The format a file's first bytes announce: an ID3v2 tag or an MPEG audio
// frame header, "OggS", "fLaC", a RIFF "WAVE", or a Standard MIDI File, bare
// ("MThd") or in a RIFF "RMID" wrapper. Unknown for anything else, which the
// media framework may still play.
MusicFormat musicFormatOf(std::string_view head);

// The General MIDI sound fonts Debian installs, in the order they are
// preferred. The synthesiser looks under /usr/share/sounds by itself, but not
// in every version, so the font is always named to it.
inline constexpr std::array<std::string_view, 3> kSoundFontFiles {
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};
// Where other sound fonts are looked for when none of those is there; the
// first file of the first folder that has one is taken.
inline constexpr std::array<std::string_view, 2> kSoundFontFolders {
    "/usr/share/sounds/sf3",
    "/usr/share/sounds/sf2",
};

// The sound font a MIDI tune is played with on this machine; nothing when it
// has none, and then no MIDI tune plays.
std::optional<std::string> findSoundFont(platform::FileSystem& files);

// The track the device is to open for the file at `path`: for an MP3 with a
// LAME header the part holding its real samples, for a MIDI tune the sound
// font. Only the few bytes that say so are read: a music file may be huge,
// and the decoder reads it as it plays. A file that cannot be read gives a
// plain track, whose open then fails in the media framework's words.
platform::Track trackFor(platform::FileSystem& files, const std::string& path);

}
