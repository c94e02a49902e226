#pragma once
// The media player's audio device over GStreamer.
//
// Implemented: playbin with the automatic audio sink and no video; an open
// that waits (at most two seconds) for the first buffer to reach the sink,
// and when that takes longer, lets the program go on and finishes by itself
// (at most ten seconds, or as long as a frozen sound server keeps the sink
// from connecting), the music playing then if it was asked to, or its
// failure reported as a failure after the open; the media framework's own
// error texts; no sound server (the automatic sink falls back to a silent
// fake sink) is an open failure. Every state change of the pipeline waits
// on the sound server, so each is made on a thread of the player's own
// (StateThread), in order; so is the making of the pipeline, with the render
// of a short tune's start, which a file can make slow (a parser busy for
// seconds before the first sample); the program's thread never waits on the server,
// and a close waits at most half a second for the pipeline to stop. Playback runs in
// segment mode: the end of the track posts SEGMENT_DONE instead of EOS, and a
// play that follows it is a non-flushing seek, so the audio queued in the sink
// (kSinkBufferMicroseconds) runs straight into the restart without a gap, even
// when the event loop reacts late. That seek is made on a thread of the media
// framework's, so a sink that loses its sound server meanwhile never holds up
// the program's thread. The sink hands the server a tenth of a second at a
// time. Each segment's end is reported once. A range of real samples (an
// MP3's) becomes the segment's start and stop. Every track is decoded (MIDI:
// rendered through midiparse and fluiddec with a General MIDI soundfont of
// Debian's) and looped by the streaming thread with continuous times, its
// first seconds kept in memory and the rest rendered as it plays (see
// GstMemoryLoop), so even a loop point that falls while the program's thread
// is held up is seamless, and memory does not grow with the track; its loop
// points are reported on the bus as a segment's end is. The segment seeks
// above remain for a pipeline that streams its file, which the player no
// longer makes.
// GStreamer is opened at run time by the first open; where it is missing, that
// open fails with a text naming the packages that bring it.
// Not implemented: video, positions, volume.
//
// Here: the device's states, segment seeks and restarts, failures and the
// bus. The loop from memory is GstMemoryLoop; how a track is made into a
// pipeline, which the menu checker's probe shares, is GstTrackPipeline; the
// thread that makes the state changes is GstStateThread.

#include "platform/EventSink.h"
#include "platform/MediaPlayer.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GstApi.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qvz::gtk {

class MemoryLoop;
struct PendingOpen;
class StateThread;

class GstMediaPlayer final : public platform::MediaPlayer {
public:
    explicit GstMediaPlayer(platform::EventSink& events);
    ~GstMediaPlayer() override;
    GstMediaPlayer(const GstMediaPlayer&) = delete;
    GstMediaPlayer& operator=(const GstMediaPlayer&) = delete;

    void open(const platform::Track& track) override;
    void close() override;
    void play() override;
    void pause() override;
    void stop() override;
    platform::PlayerMode mode() const override;
    void onEnded(std::function<void()> handler) override { m_endedHandler = std::move(handler); }
    void onFailed(std::function<void(const std::string&)> handler) override { m_failedHandler = std::move(handler); }

private:
    static gboolean handleBusMessage(GstBus*, GstMessage*, gpointer self);

    // The program's side of an open that ended after open() returned, with
    // the result handed over through the main loop.
    static gboolean handOverOpen(gpointer pending);
    static void deletePendingOpen(gpointer pending);
    // The open's work on the state thread: makes the pipeline and gets it
    // ready, then hands the result to the player through the main loop, or
    // drops it when the player has closed meanwhile.
    static void prepareOnStateThread(const GstApi& api, const platform::Track& track,
        const std::shared_ptr<PendingOpen>& pending);
    // The rest of an open, once the track is ready: the player takes over
    // what the state thread prepared.
    void finishOpen(PendingOpen& pending);
    // Asks the state thread to take the pipeline to `state`.
    void changeState(GstState state);
    // Puts the start of the segment behind its end; false, with the failure
    // reported, when that cannot be done.
    bool restartSegment();
    // Stops the playback and tells the program why.
    void reportFailure(const std::string& text);
    // True when the device has failed, or an error has been posted but not
    // yet handled (the sound server went away just before a segment's end was
    // reported): a restart seek without flushing would then wait forever for
    // the dead sink to take data.
    bool failedMeanwhile();
    // Throws the text the program shows.
    static const GstApi& loadFramework();

    platform::EventSink& m_events;
    // The media framework's functions, from the first open on.
    const GstApi* m_api = nullptr;
    // Handlers on the pipeline, cut when it closes.
    SignalConnections m_pipelineSignals;
    GstPipelinePtr m_pipeline; // null while closed
    // Makes the pipeline's state changes, from the open to the close.
    std::unique_ptr<StateThread> m_stateThread;
    // The open that goes on after open() returned; null once it has ended.
    std::shared_ptr<PendingOpen> m_pendingOpen;
    // The automatic audio sink in m_pipeline, which holds it.
    GstElement* m_audioSink = nullptr;
    guint m_busWatch = 0;
    // Set by the pipeline's threads as soon as they post an error, which the
    // bus watch hands to this thread only later.
    std::shared_ptr<std::atomic<bool>> m_errorPosted;
    // The tune that m_pipeline loops from memory, and its renderer; null
    // when the file is streamed.
    std::unique_ptr<MemoryLoop> m_loop;
    std::function<void()> m_endedHandler;
    std::function<void(const std::string&)> m_failedHandler;
    gint64 m_segmentStart = 0;
    gint64 m_segmentStop = -1; // -1: the end of the track
    platform::PlayerMode m_mode = platform::PlayerMode::NotOpen;
    bool m_atEnd = false;
    // The end came as EOS (the file's elements do not do segment seeks), so
    // the pipeline has drained and a restart needs a flushing seek.
    bool m_drained = false;
    // A segment has been started by a seek and its end not yet reported.
    bool m_segmentRunning = false;
    // Playback failed after the open; nothing plays until the next open.
    bool m_failed = false;
};

}
