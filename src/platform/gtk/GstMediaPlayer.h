#pragma once
// The media player's audio device over GStreamer.
//
// Implemented: every track decoded (MIDI: rendered through midiparse and
// fluiddec with a General MIDI soundfont of Debian's) and looped by the
// streaming thread with continuous times, its first seconds kept in memory
// and the rest rendered as it plays (see GstMemoryLoop), to the automatic
// audio sink, with no video; an open that waits (at most two seconds) for
// the first buffer to reach the sink, and when that takes longer, lets the
// program go on and finishes by itself (at most ten seconds, or as long as a
// frozen sound server keeps the sink from connecting), the music playing
// then if it was asked to, or its failure reported as a failure after the
// open; the media framework's own error texts; no sound server (the
// automatic sink falls back to a silent fake sink) is an open failure. Every
// state change of the pipeline waits on the sound server, so each is made on
// a thread of the player's own (StateThread), in order; so is the making of
// the pipeline, with the render of a short tune's start, which a file can
// make slow (a parser busy for seconds before the first sample); the
// program's thread never waits on the server, and a close waits at most half
// a second for the pipeline to stop. Since the loop wraps on the streaming
// thread, a loop point that falls while the program's thread is held up is
// seamless, and memory does not grow with the track. Each loop point is
// reported once, as the track's end; a play that follows it lets the music
// go on, which it has already done. An MP3 loops between its real samples.
// GStreamer is opened at run time by the first open; where it is missing, that
// open fails with a text naming the packages that bring it.
// Not implemented: video, positions, volume.
//
// Here: the device's states, failures and the bus. The loop from memory is
// GstMemoryLoop; how a track is made into a pipeline, which the menu
// checker's probe shares, is GstTrackPipeline; the thread that makes the
// state changes is GstStateThread.

#include "platform/EventSink.h"
#include "platform/MediaPlayer.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GstApi.h"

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
    // Stops the playback and tells the program why.
    void reportFailure(const std::string& text);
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
    // The tune that m_pipeline loops from memory, and its renderer; null
    // while closed.
    std::unique_ptr<MemoryLoop> m_loop;
    std::function<void()> m_endedHandler;
    std::function<void(const std::string&)> m_failedHandler;
    platform::PlayerMode m_mode = platform::PlayerMode::NotOpen;
    // A loop point has been reported and the program has not played on.
    bool m_atEnd = false;
    // A pass through the track has begun (at the open, or with the play
    // after a loop point) and its end has not been reported.
    bool m_passRunning = false;
    // Playback failed after the open; nothing plays until the next open.
    bool m_failed = false;
};

}
