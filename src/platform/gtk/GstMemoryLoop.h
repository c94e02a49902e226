#pragma once
// A track looped from memory: a renderer pipeline decodes it once (a MIDI
// tune: synthesises it) into memory as it would for a sink, and the player's
// pipeline plays it from there through appsrc, wrapping at its end on the
// streaming thread with continuous times, so a loop point is seamless even
// while the program's thread is held up.
//
// Implemented: a MIDI tune shorter than five minutes, a track of another
// format shorter than half a minute; an MP3's real samples as the loop's
// start and end; a MIDI tune's loop ends with its last event, not with the
// synthesiser's release tail. Each loop point is posted on the player's bus
// as an application message named kLoopPointMessage.
// Not implemented: a tune longer than that (render() says so, and the player
// streams it from the file).

#include "platform/MediaPlayer.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GstApi.h"

#include <functional>
#include <memory>
#include <string>

namespace qvz::gtk {

// The name of the bus message that marks a loop point of a tune played from memory.
inline constexpr const char* kLoopPointMessage = "qvz-loop-point";

// The tune in memory, shared with the streaming threads.
struct RenderedTune;

class MemoryLoop {
public:
    explicit MemoryLoop(const GstApi& api);
    // Stops the renderer; the pipeline that plays the tune must have been
    // stopped before, as it reads the tune.
    ~MemoryLoop();
    MemoryLoop(const MemoryLoop&) = delete;
    MemoryLoop& operator=(const MemoryLoop&) = delete;

    // Starts rendering the track and waits until its start is in memory;
    // throws the renderer's error, or a text of ours when that takes too
    // long or `abandoned` says no one waits any more. False when the track
    // is too long, or of unknown length, to keep. A file can keep the
    // renderer busy for seconds before its first sample, so the player calls
    // this on a thread of its own.
    bool render(const platform::Track& track, const std::function<bool()>& abandoned);
    // The pipeline that loops the tune: appsrc ! audioconvert ! audioresample
    // ! autoaudiosink, with the player's settings for what is added to it
    // (connected in `signals`). `audioSink` is set to the sink it holds.
    GstPipelinePtr makePlayer(SignalConnections& signals, GstElement*& audioSink);
    // From now on a renderer's error lets the loop's thread go and is handed
    // to `onFailure` on the program's thread.
    void watchRenderer(std::function<void(const std::string&)> onFailure);
    // Stops the renderer and lets the threads waiting on it go; the tune
    // stays until the loop goes.
    void stop();

private:
    static gboolean handleRendererMessage(GstBus*, GstMessage*, gpointer self);
    // Sets where the loop starts and ends once the start of the track is in
    // memory; false when the track is too long, or of unknown length, to keep.
    bool setLoopBounds(const platform::Track& track);

    const GstApi& m_api;
    std::unique_ptr<RenderedTune> m_tune;
    // Declared after the tune, which its threads write, so that it goes first.
    GstPipelinePtr m_renderer;
    guint m_rendererWatch = 0;
    std::function<void(const std::string&)> m_onFailure;
};

}
