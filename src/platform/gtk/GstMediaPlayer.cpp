#include "platform/gtk/GstMediaPlayer.h"

#include "platform/gtk/GstMemoryLoop.h"
#include "platform/gtk/GstStateThread.h"
#include "platform/gtk/GstTrackPipeline.h"

#include <atomic>
#include <memory>
#include <stdexcept>

namespace qvz::gtk {

namespace {

// What an open says when the automatic sink found no sound server; the
// sink's own complaint, when it made one, follows in brackets, since its
// words ("Failed to connect: Connection refused") do not say what failed.
constexpr const char* kNoSoundServerText = "No sound server answered";

// What a restart that cannot be made says.
constexpr const char* kCannotRestartText = "The track cannot be played again from its start";

// How long an open waits for the track to be ready before it lets the
// program go on. A sound server that is stopped (or too busy to answer)
// holds the sink's connection for as long as it does not answer; the
// program must not wait with it, so the open then finishes later, on its
// own, and the music starts when the server answers.
constexpr gint64 kOpenWaitMicroseconds = 2 * G_USEC_PER_SEC;
// How long a close waits for the pipeline to stop. A frozen server holds the
// stop for as long as it is frozen; the program then goes on without it.
constexpr gint64 kCloseWaitMicroseconds = G_USEC_PER_SEC / 2;

// What the preroll needs of the player, copied so that it may run on the
// state thread while the player goes on.
struct Preroll {
    const GstApi& api;
    GstElement* pipeline; // alive until the player's close, queued after this
    GstElement* audioSink;
    std::string sinkWarning;
};

bool fromAudioSink(const Preroll& preroll, GstMessage* message)
{
    GstObject* source = GST_MESSAGE_SRC(message);
    auto* sinkObject = reinterpret_cast<GstObject*>(preroll.audioSink);
    return sinkObject && source && (source == sinkObject || preroll.api.gst_object_has_as_ancestor(source, sinkObject));
}

// Waits for the pipeline to finish its state change; throws the first
// error it posts, or a text of ours when it takes too long. Returns whether
// a loop point was reported meanwhile.
bool waitForPreroll(Preroll& preroll)
{
    constexpr auto kWanted = GstMessageType(GST_MESSAGE_WARNING | GST_MESSAGE_APPLICATION);
    bool loopPoint = false;
    auto take = [&preroll, &loopPoint](GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_WARNING:
            // The automatic sink's own complaint says why there is no sound
            // server; warnings that follow from its fallback (playbin's "No
            // volume control found") would only hide it.
            if (preroll.sinkWarning.empty() && fromAudioSink(preroll, message))
                preroll.sinkWarning = errorText(preroll.api, message);
            break;
        case GST_MESSAGE_APPLICATION:
            if (preroll.api.gst_message_has_name(message, kLoopPointMessage))
                loopPoint = true;
            break;
        default:
            break;
        }
    };
    if (!gtk::waitUntilReady(preroll.api, preroll.pipeline, kOpenTimeoutSeconds, kWanted, take))
        throw std::runtime_error(kNotReadyInTimeText);
    return loopPoint;
}

// Throws when the automatic sink found no sound server to play to.
void requireRealSink(const Preroll& preroll)
{
    const GstApi& api = preroll.api;
    GstElement* sink = preroll.audioSink;
    if (!sink || !G_TYPE_CHECK_INSTANCE_TYPE(sink, api.gst_bin_get_type()))
        return;
    // autoaudiosink holds the sink it chose as its only child; when no sound
    // server answered, that is a fakesink and the music would be silent.
    bool fake = false;
    GstIterator* children = api.gst_bin_iterate_elements(reinterpret_cast<GstBin*>(sink));
    GValue item = G_VALUE_INIT;
    while (api.gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto* child = static_cast<GstElement*>(g_value_get_object(&item));
        const gchar* factory = factoryName(api, child);
        if (factory && g_str_equal(factory, "fakesink"))
            fake = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    api.gst_iterator_free(children);
    if (fake)
        throw std::runtime_error(preroll.sinkWarning.empty() ? std::string(kNoSoundServerText)
                                                             : std::string(kNoSoundServerText) + " (" + preroll.sinkWarning + ")");
}

// Gets the track ready to play; returns whether a loop point has been
// reported already (a short tune is queued whole while the sink prerolls).
// Runs on the state thread: the sink's state change waits on the sound
// server.
bool runPreroll(Preroll& preroll)
{
    preroll.api.gst_element_set_state(preroll.pipeline, GST_STATE_PAUSED);
    bool loopPoint = waitForPreroll(preroll);
    requireRealSink(preroll);
    return loopPoint;
}

}

// A track made into a pipeline and got ready on the state thread, which the
// player takes over once it is ready.
struct PreparedTrack {
    GstPipelinePtr pipeline;
    // The tune that the pipeline loops from memory, and its renderer.
    // Declared after the pipeline, which reads it, so that it goes last.
    std::unique_ptr<MemoryLoop> loop;
    GstElement* audioSink = nullptr; // held by the pipeline
    SignalConnections signals;

    PreparedTrack() = default;
    PreparedTrack(const PreparedTrack&) = delete;
    PreparedTrack& operator=(const PreparedTrack&) = delete;
    // The renderer stops first and lets the loop's streaming thread go, which
    // may be waiting for audio and would keep the pipeline from stopping.
    ~PreparedTrack()
    {
        if (loop)
            loop->stop();
        signals.disconnectAll();
        pipeline.reset();
        loop.reset();
    }
};

// What the program's thread and the state thread share about an open.
// `changed` is signalled when the open has settled.
struct PendingOpen : MutexAndCondition {
    bool done = false;
    // The open stopped waiting; the state thread hands the result over
    // through the main loop instead.
    bool handedOver = false;
    // The player closed or opened again: what is prepared is dropped on the
    // state thread, and a render still waiting stops.
    std::atomic<bool> abandoned { false };
    std::string error; // empty when the track is ready
    // The track's first loop point was reported while it got ready.
    bool atLoopPoint = false;
    // The ready track, until the player takes it over.
    std::unique_ptr<PreparedTrack> prepared;
    // Read and cleared on the program's thread only: the player the result
    // is for, until it closes.
    GstMediaPlayer* player = nullptr;
};

namespace {

// Makes the pipeline that plays the track, looped by MemoryLoop. Rendering waits
// for the start of the tune, which a file can make long (a MIDI file of
// thousands of tracks keeps its parser busy for seconds), so this runs on the
// state thread. Throws the text the program shows.
void makePipeline(const GstApi& api, const platform::Track& track, PreparedTrack& prepared,
    const std::function<bool()>& abandoned)
{
    prepared.loop = std::make_unique<MemoryLoop>(api);
    prepared.loop->render(track, abandoned);
    prepared.pipeline = prepared.loop->makePlayer(prepared.signals, prepared.audioSink);
}

}

void GstMediaPlayer::prepareOnStateThread(const GstApi& api, const platform::Track& track, const std::shared_ptr<PendingOpen>& pending)
{
    auto prepared = std::make_unique<PreparedTrack>();
    std::string error;
    bool atLoopPoint = false;
    try {
        makePipeline(api, track, *prepared, [&pending] { return pending->abandoned.load(); });
        Preroll preroll { api, prepared->pipeline.get(), prepared->audioSink, {} };
        atLoopPoint = runPreroll(preroll);
    } catch (const std::exception& failure) {
        error = failure.what();
        // A track that cannot play is dropped here, where waiting on the
        // sound server harms no one.
        prepared.reset();
    }
    {
        Locked lock(pending->mutex);
        if (!pending->abandoned) {
            pending->done = true;
            pending->error = error;
            pending->atLoopPoint = atLoopPoint;
            pending->prepared = std::move(prepared);
            if (pending->handedOver)
                g_idle_add_full(G_PRIORITY_DEFAULT, handOverOpen, new std::shared_ptr<PendingOpen>(pending), deletePendingOpen);
            else
                g_cond_broadcast(&pending->changed);
            return;
        }
    }
    prepared.reset();
}

GstMediaPlayer::GstMediaPlayer(platform::EventSink& events)
    : m_events(events)
{
}

GstMediaPlayer::~GstMediaPlayer()
{
    close();
}

void GstMediaPlayer::open(const platform::Track& track)
{
    close();
    m_api = &loadFramework();
    m_mode = platform::PlayerMode::Stopped;
    m_stateThread = std::make_unique<StateThread>();
    auto pending = std::make_shared<PendingOpen>();
    pending->player = this;
    m_pendingOpen = pending;
    m_stateThread->post([api = m_api, track, pending] { prepareOnStateThread(*api, track, pending); });
    {
        Locked lock(pending->mutex);
        if (!lock.waitUntil(pending->changed, g_get_monotonic_time() + kOpenWaitMicroseconds, [&] { return pending->done; })) {
            // The music starts when the track is ready and the sound server
            // answers (finishOpen).
            pending->handedOver = true;
            return;
        }
    }
    m_pendingOpen.reset();
    if (!pending->error.empty()) {
        close();
        throw std::runtime_error(pending->error);
    }
    finishOpen(*pending);
}

gboolean GstMediaPlayer::handOverOpen(gpointer data)
{
    const auto& pending = *static_cast<std::shared_ptr<PendingOpen>*>(data);
    GstMediaPlayer* self = pending->player;
    if (!self)
        return G_SOURCE_REMOVE;
    self->m_events.dispatch([self, pending] {
        // Closed, or opened again, meanwhile.
        if (pending->player != self || self->m_pendingOpen != pending)
            return;
        self->m_pendingOpen.reset();
        if (pending->error.empty()) {
            self->finishOpen(*pending);
        } else {
            self->reportFailure(pending->error);
        }
    });
    return G_SOURCE_REMOVE;
}

void GstMediaPlayer::deletePendingOpen(gpointer data)
{
    delete static_cast<std::shared_ptr<PendingOpen>*>(data);
}

void GstMediaPlayer::finishOpen(PendingOpen& pending)
{
    // The state thread is done with the open, so what it prepared is the
    // player's from here on.
    PreparedTrack& prepared = *pending.prepared;
    m_pipeline = std::move(prepared.pipeline);
    m_loop = std::move(prepared.loop);
    m_audioSink = prepared.audioSink;
    m_pipelineSignals = std::move(prepared.signals);
    pending.prepared.reset();
    GstObjectPtr<GstBus> bus(m_api->gst_element_get_bus(m_pipeline.get()));
    m_busWatch = m_api->gst_bus_add_watch(bus.get(), handleBusMessage, this);
    m_loop->watchRenderer([this](const std::string& text) { reportFailure(text); });
    // A short track can be queued whole, and its first loop point reported,
    // while the pipeline is still getting ready; the program hears of that
    // end as the device's state (stopped at the end), as of any other.
    m_atEnd = pending.atLoopPoint;
    m_passRunning = !m_atEnd;
    // The program may have played, paused or stopped while the open went on
    // without it; the pipeline is paused now, as after a stop.
    platform::PlayerMode wanted = m_mode;
    m_mode = platform::PlayerMode::Stopped;
    if (wanted == platform::PlayerMode::Playing)
        play();
    else if (wanted == platform::PlayerMode::Paused)
        m_mode = wanted;
}

const GstApi& GstMediaPlayer::loadFramework()
{
    // The media framework is opened with the first track rather than by the
    // dynamic loader at start, so a machine without it still shows the menu.
    const GstApi* api = gstApi();
    if (!api)
        throw std::runtime_error("Music cannot play: GStreamer 1.0 is not installed (" + gstLoadError()
            + "). Install gstreamer1.0-plugins-base (Debian, Ubuntu), gstreamer1-plugins-base (Fedora) or "
              "gst-plugins-base (Arch).");
    GError* initError = nullptr;
    if (!api->gst_init_check(nullptr, nullptr, &initError)) {
        GErrorPtr owned(initError);
        throw std::runtime_error(owned ? owned->message : "GStreamer could not be initialised");
    }
    return *api;
}

void GstMediaPlayer::close()
{
    if (m_pendingOpen) {
        // What the open prepares is dropped on the state thread, after the
        // open's own work: dropping a pipeline waits on the sound server.
        m_pendingOpen->player = nullptr;
        m_pendingOpen->abandoned = true;
        m_stateThread->post([pending = m_pendingOpen] {
            std::unique_ptr<PreparedTrack> prepared;
            {
                Locked lock(pending->mutex);
                prepared = std::move(pending->prepared);
            }
        });
        m_pendingOpen.reset();
    }
    // The order matters. The bus watch goes first, so that nothing this
    // pipeline posted reaches the program after the close. The renderer stops
    // next and lets the loop's streaming thread go, which may be waiting for
    // audio and would keep the player's pipeline from stopping; that
    // pipeline stops then. The tune goes last, when no thread reads it any
    // more.
    // The pipeline stops on the state thread, after whatever was asked of it
    // before, and the close waits for that only a little: a frozen sound
    // server holds the stop for as long as it is frozen.
    if (m_busWatch) {
        g_source_remove(m_busWatch);
        m_busWatch = 0;
    }
    if (m_loop)
        m_loop->stop();
    m_pipelineSignals.disconnectAll();
    auto held = std::make_shared<std::pair<GstPipelinePtr, std::unique_ptr<MemoryLoop>>>(std::move(m_pipeline), std::move(m_loop));
    if (m_stateThread) {
        m_stateThread->post([held] {
            held->first.reset();
            held->second.reset();
        });
        held.reset();
        m_stateThread->waitIdle(kCloseWaitMicroseconds);
        m_stateThread.reset();
    } else {
        held->first.reset();
        held->second.reset();
    }
    m_audioSink = nullptr;
    m_mode = platform::PlayerMode::NotOpen;
    m_atEnd = false;
    m_passRunning = false;
    m_failed = false;
}

void GstMediaPlayer::changeState(GstState state)
{
    // The state thread is there from the open on; it holds the pipeline's
    // last use before the close's.
    m_stateThread->post([api = m_api, pipeline = m_pipeline.get(), state] { api->gst_element_set_state(pipeline, state); });
}

void GstMediaPlayer::play()
{
    if (m_pendingOpen) {
        m_mode = platform::PlayerMode::Playing;
        return;
    }
    // A failed device stays stopped until it is opened again.
    if (!m_pipeline || m_failed)
        return;
    // The loop has queued the track's start behind its end already, on the
    // streaming thread, so a play after a loop point only starts the next
    // pass's count.
    if (m_atEnd) {
        m_atEnd = false;
        m_passRunning = true;
    }
    changeState(GST_STATE_PLAYING);
    m_mode = platform::PlayerMode::Playing;
}

void GstMediaPlayer::pause()
{
    // Still opening, the pipeline is being paused already.
    if (!m_pipeline && !m_pendingOpen)
        return;
    if (!m_pendingOpen)
        changeState(GST_STATE_PAUSED);
    m_mode = platform::PlayerMode::Paused;
}

void GstMediaPlayer::stop()
{
    if (!m_pipeline && !m_pendingOpen)
        return;
    if (!m_pendingOpen)
        changeState(GST_STATE_PAUSED);
    m_mode = platform::PlayerMode::Stopped;
}

void GstMediaPlayer::reportFailure(const std::string& text)
{
    m_failed = true;
    if (m_pipeline)
        changeState(GST_STATE_PAUSED);
    m_mode = platform::PlayerMode::Stopped;
    if (m_failedHandler) {
        auto handler = m_failedHandler;
        m_events.dispatch([handler, text] { handler(text); });
    }
}

platform::PlayerMode GstMediaPlayer::mode() const
{
    return m_atEnd && m_mode != platform::PlayerMode::NotOpen ? platform::PlayerMode::Stopped : m_mode;
}

gboolean GstMediaPlayer::handleBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* self = static_cast<GstMediaPlayer*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_APPLICATION:
        if (self->m_api->gst_message_has_name(message, kRestartFailedMessage)) {
            self->reportFailure(kCannotRestartText);
            break;
        }
        if (!self->m_api->gst_message_has_name(message, kLoopPointMessage))
            break;
        // A pass ends once; a loop point that comes before the program has
        // played on from the last one is not reported again.
        if (!self->m_passRunning)
            break;
        self->m_passRunning = false;
        self->m_atEnd = true;
        if (self->m_endedHandler)
            self->m_events.dispatch(self->m_endedHandler);
        break;
    case GST_MESSAGE_ERROR:
        self->reportFailure(errorText(*self->m_api, message));
        break;
    default:
        break;
    }
    return G_SOURCE_CONTINUE;
}

}
