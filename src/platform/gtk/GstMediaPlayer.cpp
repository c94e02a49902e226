#include "platform/gtk/GstMediaPlayer.h"

#include "platform/gtk/GstMemoryLoop.h"
#include "platform/gtk/GstTrackPipeline.h"

#include <atomic>
#include <memory>
#include <stdexcept>

namespace qvz::gtk {

namespace {

// The name of the bus message that says a restart found no element to take its seek.
constexpr const char* kRestartFailedMessage = "qvz-restart-failed";

// Where a track's segment starts and stops, and the sink's pad that sends
// the restart seek upstream (one reference).
struct RestartRequest {
    gint64 start = 0;
    gint64 stop = -1;
    GstPad* sinkPad = nullptr;
};

// What an open says when the automatic sink found no sound server; the
// sink's own complaint, when it made one, follows in brackets, since its
// words ("Failed to connect: Connection refused") do not say what failed.
constexpr const char* kNoSoundServerText = "No sound server answered";

// What a restart that cannot be made says.
constexpr const char* kCannotRestartText = "The track cannot be played again from its start";

// A seek to the segment, with a flush or without.
GstEvent* newSegmentSeek(const GstApi& api, gint64 start, gint64 stop, bool flush)
{
    auto flags = GstSeekFlags(GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE | (flush ? GST_SEEK_FLAG_FLUSH : GST_SEEK_FLAG_NONE));
    return api.gst_event_new_seek(1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, start,
        stop < 0 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET, stop < 0 ? 0 : stop);
}

// Seeks the whole pipeline to the segment, with a flush or without.
bool seekSegment(const GstApi& api, GstElement* pipeline, gint64 start, gint64 stop, bool flush)
{
    return api.gst_element_send_event(pipeline, newSegmentSeek(api, start, stop, flush));
}

// Runs on a thread of the media framework's own. A seek without flushing
// waits until the file's element has handed on what it holds; when the
// sound server goes away just as a segment ends, the sink stops taking data
// and waits to be flushed or restarted, so that seek waits until the
// pipeline is shut down. The program's thread must not wait with it: it has
// to take the sink's error off the bus and stop the pipeline. The seek goes
// up from the sink's pad rather than through the pipeline, which would hold
// the pipeline's state lock meanwhile and so block that stop as well.
void seekOffThread(GstElement* pipeline, gpointer data)
{
    const GstApi& api = *gstApi();
    const auto& request = *static_cast<const RestartRequest*>(data);
    GstEvent* seek = newSegmentSeek(api, request.start, request.stop, false);
    // A seek that found no taker is made again with a flush, which frees a
    // waiting sink, so it may go through the pipeline.
    if (api.gst_pad_push_event(request.sinkPad, seek) || seekSegment(api, pipeline, request.start, request.stop, true))
        return;
    api.gst_element_post_message(pipeline,
        api.gst_message_new_application(reinterpret_cast<GstObject*>(pipeline), api.gst_structure_new_empty(kRestartFailedMessage)));
}

void deleteRestartRequest(gpointer data)
{
    auto* request = static_cast<RestartRequest*>(data);
    gstApi()->gst_object_unref(request->sinkPad);
    delete request;
}

// What the bus's sync handler shares with the player: whether an error has
// been posted. Owned by the handler's data as well, so that it outlives
// whichever of the player and the bus goes last.
using ErrorPosted = std::shared_ptr<std::atomic<bool>>;

// Runs on the thread that posts the message, before the bus queues it for
// the watch; passes every message on.
GstBusSyncReply noteError(GstBus*, GstMessage* message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        (*static_cast<ErrorPosted*>(data))->store(true);
    return GST_BUS_PASS;
}

void deleteErrorPosted(gpointer data)
{
    delete static_cast<ErrorPosted*>(data);
}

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
    std::optional<GstMessageType> endDuringOpen;
    try {
        makePipeline(track);
        endDuringOpen = preroll();
    } catch (...) {
        close();
        throw;
    }
    GstObjectPtr<GstBus> bus(m_api->gst_element_get_bus(m_pipeline.get()));
    m_busWatch = m_api->gst_bus_add_watch(bus.get(), handleBusMessage, this);
    if (m_loop)
        m_loop->watchRenderer([this](const std::string& text) { reportFailure(text); });
    m_mode = platform::PlayerMode::Stopped;
    // A short track can be queued whole, and its end reported, while the
    // pipeline is still getting ready. The first play then queues the restart
    // at once: the event loop may be held up by the rest of start-up before
    // it could react to that end, and the loop point must not be lost.
    m_atEnd = endDuringOpen.has_value();
    m_drained = endDuringOpen == GST_MESSAGE_EOS;
    m_segmentRunning = !m_atEnd;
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

void GstMediaPlayer::makePipeline(const platform::Track& track)
{
    m_loop = std::make_unique<MemoryLoop>(*m_api);
    if (m_loop->render(track)) {
        m_pipeline = m_loop->makePlayer(m_pipelineSignals, m_audioSink);
    } else {
        // Too long to keep in memory: the file is streamed, and played as one segment.
        m_loop.reset();
        TrackPipeline player = makePlaybin(*m_api, "autoaudiosink");
        m_pipeline = std::move(player.pipeline);
        m_audioSink = player.sink;
        tuneAddedElements(*m_api, m_pipeline.get(), m_pipelineSignals);
        setSource(*m_api, m_pipeline.get(), track.path);
        setSegment(track.realSamples);
    }
    m_errorPosted = std::make_shared<std::atomic<bool>>(false);
    GstObjectPtr<GstBus> bus(m_api->gst_element_get_bus(m_pipeline.get()));
    m_api->gst_bus_set_sync_handler(bus.get(), noteError, new ErrorPosted(m_errorPosted), deleteErrorPosted);
}

void GstMediaPlayer::setSegment(std::optional<platform::SampleRange> realSamples)
{
    if (realSamples && realSamples->sampleRate > 0) {
        m_segmentStart = samplesToTime(*m_api, realSamples->first, realSamples->sampleRate);
        m_segmentStop = samplesToTime(*m_api, realSamples->end, realSamples->sampleRate);
    } else {
        m_segmentStart = 0;
        m_segmentStop = -1;
    }
}

std::optional<GstMessageType> GstMediaPlayer::preroll()
{
    m_sinkWarning.clear();
    m_api->gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
    // An end seen while prerolling belongs to the stream before the segment
    // seek below replaces it; a tune looped from memory needs no seek.
    std::optional<GstMessageType> end = waitUntilReady();
    requireRealSink();
    if (m_loop)
        return end;
    // Without a stop, a parser may end the segment at its own estimate of the
    // length (FLAC's rounds up to whole blocks), which the sink then plays as
    // silence; the stream's exact duration closes it at the last sample.
    gint64 duration = -1;
    if (m_segmentStop < 0 && m_api->gst_element_query_duration(m_pipeline.get(), GST_FORMAT_TIME, &duration) && duration > 0)
        m_segmentStop = duration;
    // From here on the track plays as one segment, so its end is reported
    // while the sink still holds audio to bridge the restart.
    if (!seekToStart())
        throw std::runtime_error("The file cannot be played from its start");
    return waitUntilReady();
}

std::optional<GstMessageType> GstMediaPlayer::waitUntilReady()
{
    constexpr auto kWanted = GstMessageType(GST_MESSAGE_WARNING | GST_MESSAGE_SEGMENT_DONE | GST_MESSAGE_EOS
        | GST_MESSAGE_APPLICATION);
    std::optional<GstMessageType> end;
    auto take = [this, &end](GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_WARNING:
            // The automatic sink's own complaint says why there is no sound
            // server; warnings that follow from its fallback (playbin's "No
            // volume control found") would only hide it.
            if (m_sinkWarning.empty() && fromAudioSink(message))
                m_sinkWarning = errorText(*m_api, message);
            break;
        case GST_MESSAGE_SEGMENT_DONE:
        case GST_MESSAGE_EOS:
            end = GST_MESSAGE_TYPE(message);
            break;
        case GST_MESSAGE_APPLICATION:
            if (m_api->gst_message_has_name(message, kLoopPointMessage))
                end = GST_MESSAGE_SEGMENT_DONE;
            break;
        default:
            break;
        }
    };
    if (!gtk::waitUntilReady(*m_api, m_pipeline.get(), kOpenTimeoutSeconds, kWanted, take))
        throw std::runtime_error(kNotReadyInTimeText);
    return end;
}

bool GstMediaPlayer::fromAudioSink(GstMessage* message)
{
    GstElement* sink = m_audioSink;
    GstObject* source = GST_MESSAGE_SRC(message);
    auto* sinkObject = reinterpret_cast<GstObject*>(sink);
    return sink && source && (source == sinkObject || m_api->gst_object_has_as_ancestor(source, sinkObject));
}

void GstMediaPlayer::requireRealSink()
{
    GstElement* sink = m_audioSink;
    if (!sink || !G_TYPE_CHECK_INSTANCE_TYPE(sink, m_api->gst_bin_get_type()))
        return;
    // autoaudiosink holds the sink it chose as its only child; when no sound
    // server answered, that is a fakesink and the music would be silent.
    bool fake = false;
    GstIterator* children = m_api->gst_bin_iterate_elements(reinterpret_cast<GstBin*>(sink));
    GValue item = G_VALUE_INIT;
    while (m_api->gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        auto* child = static_cast<GstElement*>(g_value_get_object(&item));
        const gchar* factory = factoryName(*m_api, child);
        if (factory && g_str_equal(factory, "fakesink"))
            fake = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    m_api->gst_iterator_free(children);
    if (fake)
        throw std::runtime_error(m_sinkWarning.empty() ? std::string(kNoSoundServerText)
                                                       : std::string(kNoSoundServerText) + " (" + m_sinkWarning + ")");
}

bool GstMediaPlayer::seekToStart()
{
    return seekSegment(*m_api, m_pipeline.get(), m_segmentStart, m_segmentStop, true);
}

void GstMediaPlayer::close()
{
    if (!m_pipeline && !m_loop)
        return;
    // The order matters. The bus watch goes first, so that nothing this
    // pipeline posted reaches the program after the close. The renderer stops
    // next and lets the loop's streaming thread go, which may be waiting for
    // audio and would keep the player's pipeline from stopping; that
    // pipeline stops then, and a restart seek waiting on its sink is flushed
    // away with it. The tune goes last, when no thread reads it any more.
    if (m_busWatch) {
        g_source_remove(m_busWatch);
        m_busWatch = 0;
    }
    if (m_loop)
        m_loop->stop();
    m_pipelineSignals.disconnectAll();
    m_pipeline.reset();
    m_loop.reset();
    m_errorPosted.reset();
    m_audioSink = nullptr;
    m_mode = platform::PlayerMode::NotOpen;
    m_atEnd = false;
    m_segmentRunning = false;
    m_failed = false;
}

void GstMediaPlayer::play()
{
    // A failed device stays stopped until it is opened again: a restart
    // seek without flushing into its paused pipeline, whose queues are full
    // and whose sink lost its server, would wait forever for room.
    if (!m_pipeline || m_failed)
        return;
    if (m_atEnd) {
        // The end of a segment is reported when its last sample has been
        // queued, so a seek without flushing puts the start right behind it:
        // no gap, and nothing lost when the event loop was held up. Should
        // the restart come after the sink has played out, its samples carry
        // times already past; the sink skips those and the loop goes on in
        // step with the clock. The seek is made off this thread (see
        // seekOffThread). A tune looped from memory has queued its restart
        // already.
        if (failedMeanwhile())
            return;
        if (!m_loop && !restartSegment())
            return;
        m_atEnd = false;
        m_drained = false;
        m_segmentRunning = true;
    }
    m_api->gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING);
    m_mode = platform::PlayerMode::Playing;
}

bool GstMediaPlayer::restartSegment()
{
    bool restarted = false;
    if (m_drained) {
        // Only a pipeline that has drained to EOS needs a flush to take data
        // again; a flush frees a waiting sink, so it is made on this thread.
        restarted = seekToStart();
    } else if (GstPad* sinkPad = m_audioSink ? m_api->gst_element_get_static_pad(m_audioSink, "sink") : nullptr) {
        m_api->gst_element_call_async(m_pipeline.get(), seekOffThread, new RestartRequest { m_segmentStart, m_segmentStop, sinkPad },
            deleteRestartRequest);
        restarted = true;
    }
    if (!restarted)
        reportFailure(kCannotRestartText);
    return restarted;
}

void GstMediaPlayer::pause()
{
    if (!m_pipeline)
        return;
    m_api->gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
    m_mode = platform::PlayerMode::Paused;
}

void GstMediaPlayer::stop()
{
    if (!m_pipeline)
        return;
    m_api->gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
    m_mode = platform::PlayerMode::Stopped;
}

bool GstMediaPlayer::failedMeanwhile()
{
    // An error the bus watch has not handed over yet was noted as it was
    // posted (noteError). It is not taken off the bus to look: popping it
    // would discard every message queued before it, a segment's end or a
    // restart's failure among them, and the watch still has to report it,
    // after this command, as it reports any other failure.
    return m_failed || (m_errorPosted && m_errorPosted->load());
}

void GstMediaPlayer::reportFailure(const std::string& text)
{
    m_failed = true;
    m_api->gst_element_set_state(m_pipeline.get(), GST_STATE_PAUSED);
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
        [[fallthrough]];
    case GST_MESSAGE_SEGMENT_DONE:
    case GST_MESSAGE_EOS:
        // Every seek starts one segment, which ends once; a second end
        // reported for it (a parser's SEGMENT_DONE followed by the EOS of a
        // drained stream) is not a second loop point.
        if (!self->m_segmentRunning)
            break;
        self->m_segmentRunning = false;
        self->m_atEnd = true;
        self->m_drained = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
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
