#include "platform/gtk/GstMemoryLoop.h"

#include "platform/gtk/GstTrackPipeline.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qvz::gtk {

namespace {

// A track decoded or rendered into memory is kept as 16-bit stereo at CD
// rate: about 10 MB a minute.
constexpr int kTuneRate = 44100;
constexpr gsize kTuneFrameBytes = 4;
constexpr const char* kTuneCaps = "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved";
// The longest MIDI tune kept in memory (about 50 MB); a longer one streams
// from the file as other formats do and restarts with a short gap.
constexpr gsize kLongestTuneBytes = gsize { 5 } * 60 * kTuneRate * kTuneFrameBytes;
// The longest track of another format decoded into memory (about 5 MB). A
// short track loops often, and its first loop points can fall inside the
// start-up pause, while no event loop runs to restart a stream; a longer one
// streams from the file, which restarts it without a gap after start-up and
// keeps memory for what a menu shows.
constexpr gsize kLongestDecodedBytes = gsize { 30 } * kTuneRate * kTuneFrameBytes;
// What the loop hands the sink at a time: one sink period.
constexpr gsize kTuneChunkFrames = kTuneRate / 10;

}

// Written by the renderer's streaming thread, read by the loop's; the
// player's own thread sets the loop length and stops both. GLib's lock and
// condition rather than the standard library's, whose condition wait needs a
// newer libstdc++ than the program asks of a system.
struct RenderedTune {
    GMutex lock;
    GCond grown;
    std::vector<guint8> pcm;
    // The most that is kept; a file whose length was not known up front
    // cannot run the memory up.
    gsize limitBytes = kLongestTuneBytes;
    // Where each loop starts (an MP3's first real sample), and where it ends
    // once known: a MIDI tune's own length (the synthesizer's release tail
    // after the last event is not looped), an MP3's last real sample. Else
    // the loop ends with all that was rendered.
    gsize loopStart = 0;
    gsize loopBytes = 0;
    bool complete = false;
    bool failed = false;
    bool stopping = false;
    // Where the loop reads next, and the frames handed to the sink so far,
    // which give the next buffer's time: the times run on across loop points.
    gsize offset = 0;
    guint64 framesPushed = 0;

    RenderedTune()
    {
        g_mutex_init(&lock);
        g_cond_init(&grown);
    }
    ~RenderedTune()
    {
        g_cond_clear(&grown);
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

    // Wakes every thread waiting for more of the tune.
    void wake() { g_cond_broadcast(&grown); }

    gsize endOfLoop() const { return complete && loopBytes > 0 ? std::min(loopBytes, pcm.size()) : pcm.size(); }
};

namespace {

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
            try {
                if (tune.pcm.size() + map.size > tune.limitBytes)
                    tune.complete = true;
                else
                    tune.pcm.insert(tune.pcm.end(), map.data, map.data + map.size);
            } catch (...) {
                // Out of memory: the tune loops as far as it was rendered.
                tune.complete = true;
            }
            stopping = tune.stopping || tune.complete;
        }
        api.gst_buffer_unmap(buffer, &map);
        tune.wake();
    }
    api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(sample));
    return stopping ? GST_FLOW_EOS : GST_FLOW_OK;
}

void finishRendering(GstAppSink*, gpointer data)
{
    auto& tune = *static_cast<RenderedTune*>(data);
    {
        RenderedTune::Locked guard(tune);
        tune.complete = true;
    }
    tune.wake();
}

// Hands the sink the next chunk of the tune, wrapping at its end; runs on
// the source's streaming thread, which it may hold while the render catches up.
void feedTune(GstAppSrc* source, guint, gpointer data)
{
    auto& tune = *static_cast<RenderedTune*>(data);
    const GstApi& api = *gstApi();
    constexpr gsize kChunkBytes = kTuneChunkFrames * kTuneFrameBytes;
    guint8 chunk[kChunkBytes];
    gsize filled = 0;
    bool loopPoint = false;
    {
        RenderedTune::Locked guard(tune);
        while (filled < kChunkBytes) {
            while (!tune.stopping && !tune.failed && !tune.complete && tune.offset >= tune.pcm.size())
                g_cond_wait(&tune.grown, &tune.lock);
            if (tune.stopping || tune.failed)
                return;
            gsize end = tune.endOfLoop();
            if (tune.offset >= end) {
                if (end <= tune.loopStart)
                    return; // The tune rendered to nothing.
                tune.offset = tune.loopStart;
                loopPoint = true;
                continue;
            }
            gsize take = std::min(kChunkBytes - filled, end - tune.offset);
            std::memcpy(chunk + filled, tune.pcm.data() + tune.offset, take);
            filled += take;
            tune.offset += take;
        }
    }
    GstBuffer* buffer = api.gst_buffer_new_allocate(nullptr, filled, nullptr);
    api.gst_buffer_fill(buffer, 0, chunk, filled);
    GST_BUFFER_PTS(buffer) = samplesToTime(api, static_cast<int64_t>(tune.framesPushed), kTuneRate);
    tune.framesPushed += filled / kTuneFrameBytes;
    GST_BUFFER_DURATION(buffer) = samplesToTime(api, static_cast<int64_t>(tune.framesPushed), kTuneRate) - GST_BUFFER_PTS(buffer);
    api.gst_app_src_push_buffer(source, buffer);
    // The loop point is reported once its first samples are queued, as a
    // segment's end is: the sink still holds the audio before it.
    if (loopPoint) {
        GstElement* element = reinterpret_cast<GstElement*>(source);
        api.gst_element_post_message(element,
            api.gst_message_new_application(reinterpret_cast<GstObject*>(element), api.gst_structure_new_empty(kLoopPointMessage)));
    }
}

}

MemoryLoop::MemoryLoop(const GstApi& api)
    : m_api(api)
    , m_tune(std::make_unique<RenderedTune>())
{
}

MemoryLoop::~MemoryLoop()
{
    stop();
}

bool MemoryLoop::render(const platform::Track& track, const std::function<bool()>& abandoned)
{
    TrackPipeline renderer = makeTrackPipeline(m_api, track, "appsink");
    m_renderer = std::move(renderer.pipeline);
    GstCaps* caps = m_api.gst_caps_from_string(kTuneCaps);
    // Rendering runs as fast as the decoder can go, not in step with a clock.
    g_object_set(renderer.sink, "caps", caps, "sync", FALSE, nullptr);
    m_api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    GstAppSinkCallbacks callbacks {};
    callbacks.eos = finishRendering;
    callbacks.new_sample = takeRenderedSample;
    m_api.gst_app_sink_set_callbacks(reinterpret_cast<GstAppSink*>(renderer.sink), &callbacks, m_tune.get(), nullptr);

    m_api.gst_element_set_state(m_renderer.get(), GST_STATE_PLAYING);
    GstObjectPtr<GstBus> bus(m_api.gst_element_get_bus(m_renderer.get()));
    gint64 deadline = g_get_monotonic_time() + gint64 { kOpenTimeoutSeconds } * G_USEC_PER_SEC;
    for (;;) {
        {
            RenderedTune::Locked guard(*m_tune);
            if (m_tune->complete || !m_tune->pcm.empty())
                break;
        }
        if (g_get_monotonic_time() >= deadline || abandoned())
            throw std::runtime_error(kNotReadyInTimeText);
        GstMessagePtr message { m_api.gst_bus_timed_pop_filtered(bus.get(), 20 * GST_MSECOND, GST_MESSAGE_ERROR) };
        if (message)
            throw std::runtime_error(errorText(m_api, message.get()));
    }
    return setLoopBounds(track);
}

bool MemoryLoop::setLoopBounds(const platform::Track& track)
{
    auto bytesAt = [this](guint64 position, guint64 rate) {
        return static_cast<gsize>(m_api.gst_util_uint64_scale(position, kTuneRate, rate)) * kTuneFrameBytes;
    };
    // midiparse reads the whole file before it plays a note, so the tune's
    // length is known once sound comes out; other formats' parsers know
    // their length, or estimate it, by then too.
    gint64 duration = -1;
    bool known = m_api.gst_element_query_duration(m_renderer.get(), GST_FORMAT_TIME, &duration) && duration > 0;
    gsize length = known ? bytesAt(static_cast<guint64>(duration), GST_SECOND) : 0;
    RenderedTune::Locked guard(*m_tune);
    if (track.midi) {
        m_tune->loopBytes = length;
        return length <= kLongestTuneBytes;
    }
    // Only a track known to be short is decoded whole. The loop ends where
    // the decoder's output ends, which is exact where the estimate is not;
    // the estimate may fall a little short, so the limit leaves room.
    if ((!known && !m_tune->complete) || length > kLongestDecodedBytes)
        return false;
    m_tune->limitBytes = 2 * kLongestDecodedBytes;
    const std::optional<platform::SampleRange>& realSamples = track.realSamples;
    if (realSamples && realSamples->sampleRate > 0 && realSamples->end > realSamples->first) {
        auto rate = static_cast<guint64>(realSamples->sampleRate);
        m_tune->loopStart = bytesAt(static_cast<guint64>(realSamples->first), rate);
        m_tune->loopBytes = bytesAt(static_cast<guint64>(realSamples->end), rate);
        m_tune->offset = m_tune->loopStart;
    }
    return true;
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
    // A small queue before the sink: what is queued is already past the next
    // loop point, and the sink holds plenty to bridge a late thread.
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "max-bytes",
        guint64 { 2 * kTuneChunkFrames * kTuneFrameBytes }, nullptr);
    m_api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    GstAppSrcCallbacks callbacks {};
    callbacks.need_data = feedTune;
    m_api.gst_app_src_set_callbacks(reinterpret_cast<GstAppSrc*>(source), &callbacks, m_tune.get(), nullptr);
    add("audioconvert");
    add("audioresample");
    audioSink = add("autoaudiosink");
    return player;
}

void MemoryLoop::watchRenderer(std::function<void(const std::string&)> onFailure)
{
    m_onFailure = std::move(onFailure);
    GstObjectPtr<GstBus> bus(m_api.gst_element_get_bus(m_renderer.get()));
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
    m_renderer.reset();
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
