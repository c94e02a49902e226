#pragma once
// A track looped by the streaming thread: a renderer pipeline decodes it (a
// MIDI tune: synthesises it) as it would for a sink, and the player's
// pipeline plays it through appsrc, wrapping at its end on the streaming
// thread with continuous times, so a loop point is seamless even while the
// program's thread is held up.
//
// Memory does not grow with the track: its first seconds (the head) are
// kept, and at most two seconds of the rest ahead of what plays. A track no
// longer than the head loops from memory alone. At each loop point of a
// longer one the head plays from memory while the renderer is put back to
// the track's start (a new renderer) and runs past the head, dropping what
// it renders again (decoders and the synthesiser render the same samples
// from the start each time), so the rest joins the head sample for sample.
//
// Implemented: every format and length; an MP3's real samples as the loop's
// start and end; a MIDI tune's loop ends with its last event, not with the
// synthesiser's release tail. Each loop point is posted on the player's bus
// as an application message named kLoopPointMessage; a renderer that cannot
// go back to its start posts kRestartFailedMessage there.

#include "platform/MediaPlayer.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GstApi.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qvz::gtk {

// The name of the bus message that marks a loop point of a tune played from memory.
inline constexpr const char* kLoopPointMessage = "qvz-loop-point";
// The name of the bus message that says a restart found no element to take its seek.
inline constexpr const char* kRestartFailedMessage = "qvz-restart-failed";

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
    // long or `abandoned` says no one waits any more. A file can keep the
    // renderer busy for seconds before its first sample, so the player calls
    // this on a thread of its own.
    void render(const platform::Track& track, const std::function<bool()>& abandoned);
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
    // Starts a renderer and waits until the track's start is in memory; the
    // renderer's error, if it posts one first or cannot be made. Throws our
    // text when the deadline passes or no one waits any more.
    std::optional<std::string> startRendering(gint64 deadline, const std::function<bool()>& abandoned);
    // Sets where the loop starts and ends once the start of the track is in
    // memory.
    void setLoopBounds(const platform::Track& track, GstElement* renderer);

    const GstApi& m_api;
    // With the renderer; shared with a restart of it that may still be queued.
    std::shared_ptr<RenderedTune> m_tune;
    guint m_rendererWatch = 0;
    std::function<void(const std::string&)> m_onFailure;
};

}
