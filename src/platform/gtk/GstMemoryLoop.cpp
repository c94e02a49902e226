#include "platform/gtk/GstMemoryLoop.h"

#include "platform/gtk/GstStateThread.h"
#include "platform/gtk/GstTrackPipeline.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qvz::gtk {

namespace {

// A track is decoded or rendered as 16-bit stereo at CD rate: about 10 MB a
// minute, so only its head is kept whole.
constexpr int kTuneRate = 44100;
constexpr gsize kTuneFrameBytes = 4;
constexpr const char* kTuneCaps = "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved";
constexpr gsize bytesFor(gsize seconds) { return seconds * kTuneRate * kTuneFrameBytes; }
// The head: the first seconds of the track, kept in memory for as long as
// it loops (about 700 KB). A track no longer than that loops from memory
// alone. A longer one plays its head from memory at each loop point while
// the renderer starts over from the track's start and runs past the head,
// which it does in well under a second (a MIDI tune renders about fifty
// times faster than real time), so the rest follows the head without a gap.
constexpr gsize kHeadBytes = bytesFor(4);
// What is kept of the rest, ahead of the loop: the renderer is held once
// this much waits and goes on once half of it has been played, so it wakes
// about once a second.
constexpr gsize kAheadBytes = bytesFor(2);
constexpr gsize kAheadRefillBytes = kAheadBytes / 2;
// What the loop hands the sink at a time: one sink period (a second, see
// kSinkPeriodMicroseconds in GstTrackPipeline), so that the source's thread
// makes and pushes one buffer for each period the sink takes instead of ten.
constexpr gsize kTuneChunkFrames = kTuneRate;

}

// Written by the renderer's streaming thread, read by the loop's; the
// player's own thread sets the loop's bounds and stops both. GLib's lock and
// conditions rather than the standard library's, whose condition wait needs
// a newer libstdc++ than the program asks of a system.
//
// Positions are byte offsets into the whole track as rendered from its start.
struct RenderedTune {
    GMutex lock;
    // More of the track rendered, or a state changed: for the loop.
    GCond grown;
    // Room made ahead of the loop: for the renderer.
    GCond room;
    // The track's first kHeadBytes (all of it, when shorter), filled once.
    std::vector<guint8> head;
    // The rendered track from aheadStart on, not yet played.
    std::vector<guint8> ahead;
    gsize aheadStart = kHeadBytes;
    // Where the renderer's next byte lies in the track.
    gsize rendered = 0;
    // The track's length once the renderer has reached its end; 0 before.
    gsize trackBytes = 0;
    // Where each loop starts (an MP3's first real sample), and where it ends
    // when known up front: a MIDI tune's own length (the synthesizer's
    // release tail after the last event is not looped), an MP3's last real
    // sample. Else the loop ends with the track.
    gsize loopStart = 0;
    gsize loopBytes = 0;
    // The renderer has reached the end of the track on this pass.
    bool complete = false;
    // The renderer's output counts: false from a restart's request until the
    // renderer before it has stopped, so what it had under way is dropped.
    bool accepting = true;
    bool failed = false;
    bool stopping = false;
    // Where the loop reads next, and the frames handed to the sink so far,
    // which give the next buffer's time: the times run on across loop points.
    gsize offset = 0;
    guint64 framesPushed = 0;
    // The player's source, on whose bus a restart that fails is reported;
    // held by the player's pipeline.
    GstElement* source = nullptr;
    // The tune itself, for what outlives the loop's threads.
    std::weak_ptr<RenderedTune> self;
    // The track, rendered again from its start at each loop point of a track
    // longer than the head.
    platform::Track track;
    // How the renderer decodes it: the format's own chain, or playbin once
    // that has failed on the file.
    Decoding decoding = Decoding::OwnChain;
    // Held by a restart while it replaces the renderer, and by the loop's
    // stop while it stops the renderer; taken before `lock`.
    GMutex restartLock;
    // The renderer; declared last, so that it stops before the rest goes.
    GstPipelinePtr renderer;

    RenderedTune()
    {
        g_mutex_init(&lock);
        g_mutex_init(&restartLock);
        g_cond_init(&grown);
        g_cond_init(&room);
    }
    ~RenderedTune()
    {
        g_cond_clear(&room);
        renderer.reset();
        g_cond_clear(&grown);
        g_mutex_clear(&restartLock);
        g_mutex_clear(&lock);
    }
    RenderedTune(const RenderedTune&) = delete;
    RenderedTune& operator=(const RenderedTune&) = delete;

    // Holds the lock while it lives.
    class Locked {
    public:
        explicit Locked(RenderedTune& tune)
            : m_lock(&tune.lock)
        {
            g_mutex_lock(m_lock);
        }
        ~Locked() { g_mutex_unlock(m_lock); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        GMutex* m_lock;
    };

    // Wakes every thread waiting on the tune.
    void wake()
    {
        g_cond_broadcast(&grown);
        g_cond_broadcast(&room);
    }

    // Where the loop ends, once known.
    std::optional<gsize> endOfLoop() const
    {
        if (loopBytes > 0)
            return complete ? std::min(loopBytes, trackBytes) : loopBytes;
        if (complete)
            return trackBytes;
        return std::nullopt;
    }
    // The whole loop lies in the head, so the renderer is not needed again.
    bool loopsInHead() const
    {
        std::optional<gsize> end = endOfLoop();
        return end && *end <= head.size();
    }
    // The bytes at `position` are in memory: how many follow there, and where.
    const guint8* at(gsize position, gsize& available) const
    {
        if (position < head.size()) {
            available = head.size() - position;
            return head.data() + position;
        }
        if (position >= aheadStart && position < aheadStart + ahead.size()) {
            available = aheadStart + ahead.size() - position;
            return ahead.data() + (position - aheadStart);
        }
        available = 0;
        return nullptr;
    }
};

namespace {

// Takes the renderer's output: the head once, then what lies ahead of the
// loop, holding the renderer while enough waits. Runs on the renderer's
// streaming thread.
GstFlowReturn takeRenderedSample(GstAppSink* sink, gpointer data)
{
    auto& tune = *static_cast<RenderedTune*>(data);
    const GstApi& api = *gstApi();
    GstSample* sample = api.gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    GstBuffer* buffer = api.gst_sample_get_buffer(sample);
    GstMapInfo map;
    bool stopping = false;
    if (buffer && api.gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        {
            RenderedTune::Locked guard(tune);
            if (tune.accepting && !tune.stopping) {
                gsize position = tune.rendered;
                tune.rendered += map.size;
                try {
                    // The head is filled on the first pass; later passes
                    // render it again, sample for sample, and drop it.
                    if (position == tune.head.size() && position < kHeadBytes) {
                        gsize take = std::min(map.size, kHeadBytes - position);
                        tune.head.insert(tune.head.end(), map.data, map.data + take);
                    }
                    gsize from = std::max(position, tune.aheadStart);
                    if (from < tune.rendered && from == tune.aheadStart + tune.ahead.size())
                        tune.ahead.insert(tune.ahead.end(), map.data + (from - position), map.data + map.size);
                } catch (...) {
                    // Out of memory: the loop ends with what it has.
                    tune.failed = true;
                }
                tune.wake();
                if (tune.ahead.size() >= kAheadBytes) {
                    while (tune.accepting && !tune.stopping && tune.ahead.size() > kAheadRefillBytes)
                        g_cond_wait(&tune.room, &tune.lock);
                }
            }
            stopping = tune.stopping;
        }
        api.gst_buffer_unmap(buffer, &map);
    }
    api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(sample));
    return stopping ? GST_FLOW_EOS : GST_FLOW_OK;
}

void finishRendering(GstAppSink*, gpointer data)
{
    auto& tune = *static_cast<RenderedTune*>(data);
    RenderedTune::Locked guard(tune);
    if (!tune.accepting)
        return; // the end of a pass that a restart has dropped
    tune.complete = true;
    tune.trackBytes = tune.rendered;
    tune.wake();
}

// A renderer's error after the first pass: the loop stops, and the player
// hears of it as a restart that failed. Runs on the thread that posts it.
GstBusSyncReply noteRendererError(GstBus*, GstMessage* message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return GST_BUS_PASS;
    auto& tune = *static_cast<RenderedTune*>(data);
    const GstApi& api = *gstApi();
    RenderedTune::Locked guard(tune);
    tune.failed = true;
    tune.wake();
    if (GstElement* source = tune.stopping ? nullptr : tune.source)
        api.gst_element_post_message(source,
            api.gst_message_new_application(reinterpret_cast<GstObject*>(source), api.gst_structure_new_empty(kRestartFailedMessage)));
    return GST_BUS_DROP;
}

// A renderer of the tune's track into the tune, playing.
GstPipelinePtr startRenderer(const GstApi& api, RenderedTune& tune)
{
    TrackPipeline renderer = makeTrackPipeline(api, tune.track, "appsink", tune.decoding);
    GstCaps* caps = api.gst_caps_from_string(kTuneCaps);
    // Rendering runs as fast as the decoder can go, not in step with a clock.
    g_object_set(renderer.sink, "caps", caps, "sync", FALSE, nullptr);
    api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    GstAppSinkCallbacks callbacks {};
    callbacks.eos = finishRendering;
    callbacks.new_sample = takeRenderedSample;
    api.gst_app_sink_set_callbacks(reinterpret_cast<GstAppSink*>(renderer.sink), &callbacks, &tune, nullptr);
    api.gst_element_set_state(renderer.pipeline.get(), GST_STATE_PLAYING);
    return std::move(renderer.pipeline);
}

// Runs on a thread of the media framework's: stops the renderer and starts
// a new one from the track's start. Decoders and the synthesiser render the
// same samples each time they start afresh (a flushing seek back to the
// start does not: the synthesiser keeps its voices' tails, the Vorbis
// decoder its overlap), so the new one's output past the head follows the
// head sample for sample.
void restartRenderer(GstElement*, gpointer data)
{
    RenderedTune& tune = **static_cast<std::shared_ptr<RenderedTune>*>(data);
    const GstApi& api = *gstApi();
    Locked restarting(tune.restartLock);
    if (tune.stopping)
        return;
    // The old renderer's thread may wait for room; `accepting` lets it go.
    tune.renderer.reset();
    {
        RenderedTune::Locked guard(tune);
        tune.rendered = 0;
        tune.complete = false;
        tune.accepting = true;
    }
    try {
        tune.renderer = startRenderer(api, tune);
        GstObjectPtr<GstBus> bus(api.gst_element_get_bus(tune.renderer.get()));
        api.gst_bus_set_sync_handler(bus.get(), noteRendererError, &tune, nullptr);
    } catch (const std::exception&) {
        GstMessage* failure = nullptr;
        RenderedTune::Locked guard(tune);
        tune.failed = true;
        tune.wake();
        if (tune.source)
            failure = api.gst_message_new_application(reinterpret_cast<GstObject*>(tune.source), api.gst_structure_new_empty(kRestartFailedMessage));
        if (failure)
            api.gst_element_post_message(tune.source, failure);
    }
}

void deleteTuneReference(gpointer data)
{
    delete static_cast<std::shared_ptr<RenderedTune>*>(data);
}

// Hands the sink the next chunk of the tune, wrapping at its end; runs on
// the source's streaming thread, which it may hold while the render catches up.
void feedTune(GstAppSrc* source, guint, gpointer data)
{
    auto& tune = *static_cast<RenderedTune*>(data);
    const GstApi& api = *gstApi();
    constexpr gsize kChunkBytes = kTuneChunkFrames * kTuneFrameBytes;
    // The chunk is written straight into the buffer the sink gets: it is too
    // big for the thread's stack.
    GstBuffer* buffer = api.gst_buffer_new_allocate(nullptr, kChunkBytes, nullptr);
    GstMapInfo map;
    if (!buffer)
        return;
    if (!api.gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(buffer));
        return;
    }
    guint8* chunk = map.data;
    auto dropChunk = [&api, buffer, &map] {
        api.gst_buffer_unmap(buffer, &map);
        api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(buffer));
    };
    gsize filled = 0;
    // A chunk longer than the tune holds more than one loop point.
    unsigned loopPoints = 0;
    bool restart = false;
    {
        RenderedTune::Locked guard(tune);
        while (filled < kChunkBytes) {
            if (tune.stopping || tune.failed)
                return dropChunk();
            std::optional<gsize> end = tune.endOfLoop();
            if (end && tune.offset >= *end) {
                if (*end <= tune.loopStart)
                    return dropChunk(); // The tune rendered to nothing.
                tune.offset = tune.loopStart;
                ++loopPoints;
                if (!tune.loopsInHead()) {
                    // The head plays from memory while the renderer starts
                    // over and runs past it.
                    tune.ahead.clear();
                    tune.ahead.shrink_to_fit();
                    tune.aheadStart = tune.head.size();
                    tune.complete = false;
                    tune.accepting = false;
                    tune.wake();
                    restart = true;
                }
                continue;
            }
            gsize available = 0;
            const guint8* bytes = tune.at(tune.offset, available);
            if (!bytes) {
                if (tune.complete)
                    return dropChunk(); // The track ended short of its known length.
                g_cond_wait(&tune.grown, &tune.lock);
                continue;
            }
            gsize take = std::min(kChunkBytes - filled, available);
            if (end)
                take = std::min(take, *end - tune.offset);
            std::memcpy(chunk + filled, bytes, take);
            filled += take;
            tune.offset += take;
        }
        // What has been played ahead of the head goes.
        if (tune.offset > tune.aheadStart && tune.offset - tune.aheadStart <= tune.ahead.size()) {
            gsize played = tune.offset - tune.aheadStart;
            tune.ahead.erase(tune.ahead.begin(), tune.ahead.begin() + static_cast<std::ptrdiff_t>(played));
            tune.aheadStart = tune.offset;
            if (tune.ahead.size() <= kAheadRefillBytes)
                g_cond_broadcast(&tune.room);
        }
    }
    // The restart may still be queued when the loop goes, so it holds the
    // tune; it runs on the media framework's thread, since it waits for the
    // old renderer to stop.
    // The source only lends GStreamer's thread pool an element to run on.
    if (restart)
        api.gst_element_call_async(reinterpret_cast<GstElement*>(source), restartRenderer, new std::shared_ptr<RenderedTune>(tune.self.lock()), deleteTuneReference);
    api.gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = samplesToTime(api, static_cast<int64_t>(tune.framesPushed), kTuneRate);
    tune.framesPushed += filled / kTuneFrameBytes;
    GST_BUFFER_DURATION(buffer) = samplesToTime(api, static_cast<int64_t>(tune.framesPushed), kTuneRate) - GST_BUFFER_PTS(buffer);
    api.gst_app_src_push_buffer(source, buffer);
    // Each loop point is reported once its first samples are queued: the sink
    // still holds the audio before it.
    for (; loopPoints > 0; --loopPoints) {
        GstElement* element = reinterpret_cast<GstElement*>(source);
        api.gst_element_post_message(element,
            api.gst_message_new_application(reinterpret_cast<GstObject*>(element), api.gst_structure_new_empty(kLoopPointMessage)));
    }
}

}

MemoryLoop::MemoryLoop(const GstApi& api)
    : m_api(api)
    , m_tune(std::make_shared<RenderedTune>())
{
    m_tune->self = m_tune;
}

MemoryLoop::~MemoryLoop()
{
    stop();
}

void MemoryLoop::render(const platform::Track& track, const std::function<bool()>& abandoned)
{
    m_tune->track = track;
    gint64 deadline = g_get_monotonic_time() + gint64 { kOpenTimeoutSeconds } * G_USEC_PER_SEC;
    std::optional<std::string> error = startRendering(deadline, abandoned);
    if (error && playbinCanStandIn(track)) {
        {
            Locked restarting(m_tune->restartLock);
            m_tune->renderer.reset();
        }
        {
            RenderedTune::Locked guard(*m_tune);
            m_tune->head.clear();
            m_tune->rendered = 0;
            m_tune->complete = false;
            m_tune->decoding = Decoding::Playbin;
        }
        error = startRendering(deadline, abandoned);
    }
    if (error)
        throw std::runtime_error(*error);
    setLoopBounds(track, m_tune->renderer.get());
}

std::optional<std::string> MemoryLoop::startRendering(gint64 deadline, const std::function<bool()>& abandoned)
{
    try {
        Locked restarting(m_tune->restartLock);
        m_tune->renderer = startRenderer(m_api, *m_tune);
    } catch (const std::runtime_error& missing) {
        // An element of the format's chain that is not installed here
        // (avdec_mp3 comes with another package than the rest).
        return missing.what();
    }
    // No restart comes before the player plays, so the first renderer stays.
    GstObjectPtr<GstBus> bus(m_api.gst_element_get_bus(m_tune->renderer.get()));
    for (;;) {
        {
            RenderedTune::Locked guard(*m_tune);
            if (m_tune->complete || !m_tune->head.empty())
                return std::nullopt;
        }
        if (g_get_monotonic_time() >= deadline || abandoned())
            throw std::runtime_error(kNotReadyInTimeText);
        GstMessagePtr message { m_api.gst_bus_timed_pop_filtered(bus.get(), 20 * GST_MSECOND, GST_MESSAGE_ERROR) };
        if (message)
            return errorText(m_api, message.get());
    }
}

void MemoryLoop::setLoopBounds(const platform::Track& track, GstElement* renderer)
{
    auto bytesAt = [this](guint64 position, guint64 rate) {
        return static_cast<gsize>(m_api.gst_util_uint64_scale(position, kTuneRate, rate)) * kTuneFrameBytes;
    };
    RenderedTune::Locked guard(*m_tune);
    if (track.format == platform::MusicFormat::Midi) {
        // midiparse reads the whole file before it plays a note, so the
        // tune's length is known once sound comes out.
        gint64 duration = -1;
        if (m_api.gst_element_query_duration(renderer, GST_FORMAT_TIME, &duration) && duration > 0)
            m_tune->loopBytes = bytesAt(static_cast<guint64>(duration), GST_SECOND);
        return;
    }
    // Other formats loop where the decoder's output ends, which is exact
    // where a parser's estimate of the length is not; an MP3 between its
    // real samples.
    const std::optional<platform::SampleRange>& realSamples = track.realSamples;
    if (realSamples && realSamples->sampleRate > 0 && realSamples->end > realSamples->first) {
        auto rate = static_cast<guint64>(realSamples->sampleRate);
        m_tune->loopStart = bytesAt(static_cast<guint64>(realSamples->first), rate);
        m_tune->loopBytes = bytesAt(static_cast<guint64>(realSamples->end), rate);
        m_tune->offset = m_tune->loopStart;
    }
}

GstPipelinePtr MemoryLoop::makePlayer(SignalConnections& signals, GstElement*& audioSink)
{
    GstPipelinePtr player(static_cast<GstElement*>(m_api.gst_object_ref_sink(m_api.gst_pipeline_new(nullptr))));
    tuneAddedElements(m_api, player.get(), signals);
    GstElement* previous = nullptr;
    auto add = [&](const char* factory) {
        return previous = appendElement(m_api, player.get(), previous, factory, "the player");
    };
    GstElement* source = add("appsrc");
    GstCaps* caps = m_api.gst_caps_from_string(kTuneCaps);
    // A small queue before the sink, two of its periods: what is queued is
    // already past the next loop point, and the sink holds plenty to bridge a
    // late thread.
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "max-bytes",
        guint64 { 2 * kTuneChunkFrames * kTuneFrameBytes }, nullptr);
    m_api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    GstAppSrcCallbacks callbacks {};
    callbacks.need_data = feedTune;
    m_api.gst_app_src_set_callbacks(reinterpret_cast<GstAppSrc*>(source), &callbacks, m_tune.get(), nullptr);
    {
        RenderedTune::Locked guard(*m_tune);
        m_tune->source = source;
    }
    add("audioconvert");
    add("audioresample");
    audioSink = add("autoaudiosink");
    return player;
}

void MemoryLoop::watchRenderer(std::function<void(const std::string&)> onFailure)
{
    m_onFailure = std::move(onFailure);
    // The first renderer's errors; a later one's come as a restart that failed.
    Locked restarting(m_tune->restartLock);
    if (!m_tune->renderer)
        return;
    GstObjectPtr<GstBus> bus(m_api.gst_element_get_bus(m_tune->renderer.get()));
    m_rendererWatch = m_api.gst_bus_add_watch(bus.get(), handleRendererMessage, this);
}

void MemoryLoop::stop()
{
    // Lets a streaming thread waiting for rendered audio go.
    {
        RenderedTune::Locked guard(*m_tune);
        m_tune->stopping = true;
    }
    m_tune->wake();
    if (m_rendererWatch) {
        g_source_remove(m_rendererWatch);
        m_rendererWatch = 0;
    }
    Locked restarting(m_tune->restartLock);
    m_tune->renderer.reset();
}

gboolean MemoryLoop::handleRendererMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* self = static_cast<MemoryLoop*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        // The loop would wait for audio that never comes.
        {
            RenderedTune::Locked guard(*self->m_tune);
            self->m_tune->failed = true;
        }
        self->m_tune->wake();
        self->m_onFailure(errorText(self->m_api, message));
    }
    return G_SOURCE_CONTINUE;
}

}
