#pragma once
// What the menu checker asks of the machine beyond the launcher's own file
// access: what the desktop would do with a file or address it is handed, and
// whether the media framework can play the music file.
//
// Implemented: gtk/GioDesktopInfo (content types and default programs from
// GIO) and gtk/GstMusicProbe (GStreamer). They keep no state between calls.

#include "platform/MediaPlayer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvz::platform {

class DesktopInfo {
public:
    virtual ~DesktopInfo() = default;

    // For a local path or an address, its content type and the program this
    // machine opens it with ("application/pdf, opened by Document Viewer"),
    // or that no program is registered, so the Open With dialogue appears.
    // Empty when the machine cannot tell.
    virtual std::string describeOpening(const std::string& target) = 0;
};

// What the media framework makes of a music file.
struct MusicInfo {
    // The track's length in milliseconds; empty when the framework cannot
    // tell (a stream that carries no duration) or cannot play the file.
    std::optional<int64_t> lengthMilliseconds;
    // Why the file cannot be played, in the framework's own words, which are
    // what the launcher shows; empty when it can be played.
    std::string error;
};

class MusicProbe {
public:
    virtual ~MusicProbe() = default;

    // Opens the track as the launcher's player would, without playing it.
    // Empty when the media framework itself is not installed, so nothing
    // could be tried.
    virtual std::optional<MusicInfo> probe(const Track& track) = 0;
};

}
