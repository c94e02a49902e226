#pragma once
// The audio device behind the main window's hidden media player: it opens one
// file at a time, plays, pauses, stops and closes it, and tells the program when
// the track has played to its end.
//
// Implemented (gtk/GstMediaPlayer): GStreamer's playbin with the automatic
// audio sink (PulseAudio or PipeWire); the decoder is chosen from the file's
// type; an open waits a short, bounded time for the file to be ready and
// otherwise finishes by itself (a late failure is reported as any failure
// after the open); no command waits on the sound server; the end of the
// track is a segment end,
// so playing again right then continues without a gap; MIDI is rendered by
// fluidsynth with the sound font the track names.
// Not implemented: positions, lengths, tracks, recording, video.
//
// The player control's own rules (completion notices and what supersedes or
// aborts them, the "No MCI device open" error) are the program's, in
// music/NotifyingPlayer; this device keeps none.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qvz::platform {

enum class PlayerMode {
    NotOpen,
    Stopped,
    Playing,
    Paused,
};

// The part of a decoded track that holds the real samples, in samples at the
// track's rate, when the file says its decoder yields more (an MP3's encoder
// delay and padding).
struct SampleRange {
    int64_t first = 0;
    int64_t end = 0;
    int sampleRate = 0;
};

// The format a music file's first bytes announce (music/MusicFile reads
// them). The device builds the decoding pipeline for it, so that only that
// format's decoder is loaded; Unknown is left to the media framework to find.
enum class MusicFormat {
    Unknown,
    Mp3,
    Ogg,
    Flac,
    Wav,
    Midi,
};

// A music file as the device is to play it. What it is was worked out by the
// program (music/MusicFile), so the device and the menu checker agree on it.
struct Track {
    std::string path;
    // With this, only that part of the decoded track is played.
    std::optional<SampleRange> realSamples;
    // What its first bytes announce: the device decodes it through that
    // format's own elements, and synthesises a Standard MIDI File.
    MusicFormat format = MusicFormat::Unknown;
    // The General MIDI sound font for a MIDI tune; nothing when the machine
    // has none.
    std::optional<std::string> soundFont;
};

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Opens the file, closing any open one first, and waits a bounded time
    // until it is ready to play. Throws std::runtime_error with the media
    // framework's own message when the file cannot be played or no sound
    // server is there. A file still getting ready when the time is up goes
    // on getting ready by itself, and plays when asked to or reports its
    // failure later through onFailed().
    virtual void open(const Track& track) = 0;

    // Closes the file; nothing when none is open.
    virtual void close() = 0;

    // Plays from the current position, from the start when the track has
    // ended. Playing again as soon as the end is reported leaves no gap.
    virtual void play() = 0;
    // Both hold the position; play() goes on from it.
    virtual void pause() = 0;
    virtual void stop() = 0;

    // Stopped once the track has played to its end.
    virtual PlayerMode mode() const = 0;

    // Called (through the event sink) when the track has played to its end.
    virtual void onEnded(std::function<void()> handler) = 0;
    // Called (through the event sink) when playback fails after the open (the
    // sound server went away, among others). The device then stays stopped
    // until it is opened again.
    virtual void onFailed(std::function<void(const std::string& message)> handler) = 0;
};

}
