#include "platform/gtk/GstMediaPlayer.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GstApi.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qvz::gtk {

namespace {

// How long an open waits for the track to become ready to play.
constexpr int kOpenTimeoutSeconds = 10;

// Makes an element of `factory`, adds it to `pipeline` and links it after
// `previous` (when there is one); throws a text naming what is missing.
GstElement* appendElement(const GstApi& api, GstElement* pipeline, GstElement* previous, const char* factory,
    const char* what)
{
    GstElement* element = api.gst_element_factory_make(factory, nullptr);
    if (!element)
        throw std::runtime_error(std::string("GStreamer's ") + factory + " element is not installed");
    api.gst_bin_add(reinterpret_cast<GstBin*>(pipeline), element);
    if (previous && !api.gst_element_link(previous, element))
        throw std::runtime_error(std::string("GStreamer's ") + factory + " element does not fit " + what);
    return element;
}

std::string errorText(const GstApi& api, GstMessage* message)
{
    GError* raw = nullptr;
    gchar* debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        api.gst_message_parse_error(message, &raw, &debug);
    else
        api.gst_message_parse_warning(message, &raw, &debug);
    GErrorPtr error(raw);
    GCharPtr debugText(debug);
    return error && error->message ? error->message : "Unknown media error";
}

// How much decoded audio the sink holds ahead of what is heard. The end of the
// track is reported as soon as its last buffer has been queued, and the restart
// must be queued before the sink runs dry; the event loop can be held up for
// a whole second by the pause before it starts, so the sink holds more.
constexpr gint64 kSinkBufferMicroseconds = 1500000;
// How much the sink hands the sound server at a time. The sink's own period
// (10 ms) wakes the sink, the queue before it and the decoder a hundred times
// a second; a longer one lets them sleep, and still stops and resumes the
// music within a tenth of a second.
constexpr gint64 kSinkPeriodMicroseconds = 100000;

// fluidsynth's own master gain (0.2) renders General MIDI about 20 dB below
// the level of ordinary recorded music; this brings a MIDI tune up to it.
constexpr gdouble kMidiSynthGain = 1.0;

// The name of the factory that made an element, or null.
const gchar* factoryName(const GstApi& api, GstElement* element)
{
    GstElementFactory* factory = api.gst_element_get_factory(element);
    // A macro of the header that reads the object's name, no call into the library.
    return factory ? gst_plugin_feature_get_name(factory) : nullptr;
}

void handleElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    const GstApi& api = *static_cast<const GstApi*>(data);
    if (G_TYPE_CHECK_INSTANCE_TYPE(element, api.gst_audio_base_sink_get_type()))
        g_object_set(element, "buffer-time", kSinkBufferMicroseconds, "latency-time", kSinkPeriodMicroseconds,
            nullptr);
    const gchar* factory = factoryName(api, element);
    if (factory && g_str_equal(factory, "fluiddec"))
        g_object_set(element, "synth-gain", kMidiSynthGain, nullptr);
}

gint64 samplesToTime(const GstApi& api, int64_t samples, int rate)
{
    return static_cast<gint64>(api.gst_util_uint64_scale(static_cast<guint64>(samples), GST_SECOND, static_cast<guint64>(rate)));
}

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
// The name of the bus message that marks a loop point of a tune played from memory.
constexpr const char* kLoopPointMessage = "qvz-loop-point";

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
        if (!makeMemoryLoop(track)) {
            stopRenderer();
            m_tune.reset();
            m_pipeline = makePipeline();
            setSource(m_pipeline, track.path);
            setSegment(track.realSamples);
        }
        endDuringOpen = preroll();
    } catch (...) {
        close();
        throw;
    }
    GstObjectPtr<GstBus> bus(m_api->gst_element_get_bus(m_pipeline));
    m_busWatch = m_api->gst_bus_add_watch(bus.get(), handleBusMessage, this);
    if (m_renderer) {
        GstObjectPtr<GstBus> rendererBus(m_api->gst_element_get_bus(m_renderer));
        m_rendererWatch = m_api->gst_bus_add_watch(rendererBus.get(), handleRendererMessage, this);
    }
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

GstElement* GstMediaPlayer::makePipeline()
{
    GstElement* pipeline = m_api->gst_element_factory_make("playbin", nullptr);
    if (!pipeline)
        throw std::runtime_error("GStreamer's playbin element is not installed");
    pipeline = static_cast<GstElement*>(m_api->gst_object_ref_sink(pipeline));
    // playbin takes its own references to the sinks.
    GstElement* audioSink = m_api->gst_element_factory_make("autoaudiosink", nullptr);
    GstElement* videoSink = m_api->gst_element_factory_make("fakesink", nullptr);
    g_object_set(pipeline, "flags", kPlayFlagAudio, nullptr);
    if (audioSink)
        g_object_set(pipeline, "audio-sink", audioSink, nullptr);
    m_audioSink = audioSink;
    m_pipelineSignals.connect(pipeline, "deep-element-added", handleElementAdded, const_cast<GstApi*>(m_api));
    if (videoSink)
        g_object_set(pipeline, "video-sink", videoSink, nullptr);
    return pipeline;
}

void GstMediaPlayer::makeRenderer(const platform::Track& track)
{
    const std::string& path = track.path;
    GstElement* sink = nullptr;
    if (track.midi) {
        m_renderer = static_cast<GstElement*>(m_api->gst_object_ref_sink(m_api->gst_pipeline_new(nullptr)));
        GstElement* previous = nullptr;
        auto add = [this, &previous](const char* factory) {
            return previous = appendElement(*m_api, m_renderer, previous, factory, "the MIDI renderer");
        };
        g_object_set(add("filesrc"), "location", path.c_str(), nullptr);
        add("midiparse");
        GstElement* synth = add("fluiddec");
        g_object_set(synth, "synth-gain", kMidiSynthGain, nullptr);
        if (track.soundFont)
            g_object_set(synth, "soundfont", track.soundFont->c_str(), nullptr);
        add("audioconvert");
        add("audioresample");
        sink = add("appsink");
    } else {
        // playbin finds the file's decoder and converts its output to what
        // the sink asks for, as it does when it plays the file itself.
        GstElement* renderer = m_api->gst_element_factory_make("playbin", nullptr);
        if (!renderer)
            throw std::runtime_error("GStreamer's playbin element is not installed");
        m_renderer = static_cast<GstElement*>(m_api->gst_object_ref_sink(renderer));
        sink = m_api->gst_element_factory_make("appsink", nullptr);
        if (!sink)
            throw std::runtime_error("GStreamer's appsink element is not installed");
        // playbin takes its own reference to the sink.
        g_object_set(m_renderer, "flags", kPlayFlagAudio, "audio-sink", sink, nullptr);
        setSource(m_renderer, path);
    }
    GstCaps* caps = m_api->gst_caps_from_string(kTuneCaps);
    // Rendering runs as fast as the decoder can go, not in step with a clock.
    g_object_set(sink, "caps", caps, "sync", FALSE, nullptr);
    m_api->gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    GstAppSinkCallbacks callbacks {};
    callbacks.eos = finishRendering;
    callbacks.new_sample = takeRenderedSample;
    m_api->gst_app_sink_set_callbacks(reinterpret_cast<GstAppSink*>(sink), &callbacks, m_tune.get(), nullptr);
}

bool GstMediaPlayer::waitForRendering(bool midi, std::optional<platform::SampleRange> realSamples)
{
    m_api->gst_element_set_state(m_renderer, GST_STATE_PLAYING);
    GstObjectPtr<GstBus> bus(m_api->gst_element_get_bus(m_renderer));
    gint64 deadline = g_get_monotonic_time() + gint64 { kOpenTimeoutSeconds } * G_USEC_PER_SEC;
    for (;;) {
        {
            RenderedTune::Locked guard(*m_tune);
            if (m_tune->complete || !m_tune->pcm.empty())
                break;
        }
        if (g_get_monotonic_time() >= deadline)
            throw std::runtime_error("The file did not become ready to play in time");
        GstMessagePtr message { m_api->gst_bus_timed_pop_filtered(bus.get(), 20 * GST_MSECOND, GST_MESSAGE_ERROR) };
        if (message)
            throw std::runtime_error(errorText(*m_api, message.get()));
    }
    auto bytesAt = [this](guint64 position, guint64 rate) {
        return static_cast<gsize>(m_api->gst_util_uint64_scale(position, kTuneRate, rate)) * kTuneFrameBytes;
    };
    // midiparse reads the whole file before it plays a note, so the tune's
    // length is known once sound comes out; other formats' parsers know
    // their length, or estimate it, by then too.
    gint64 duration = -1;
    bool known = m_api->gst_element_query_duration(m_renderer, GST_FORMAT_TIME, &duration) && duration > 0;
    gsize length = known ? bytesAt(static_cast<guint64>(duration), GST_SECOND) : 0;
    RenderedTune::Locked guard(*m_tune);
    if (midi) {
        m_tune->loopBytes = length;
        return length <= kLongestTuneBytes;
    }
    // Only a track known to be short is decoded whole. The loop ends where
    // the decoder's output ends, which is exact where the estimate is not;
    // the estimate may fall a little short, so the limit leaves room.
    if ((!known && !m_tune->complete) || length > kLongestDecodedBytes)
        return false;
    m_tune->limitBytes = 2 * kLongestDecodedBytes;
    if (realSamples && realSamples->sampleRate > 0 && realSamples->end > realSamples->first) {
        auto rate = static_cast<guint64>(realSamples->sampleRate);
        m_tune->loopStart = bytesAt(static_cast<guint64>(realSamples->first), rate);
        m_tune->loopBytes = bytesAt(static_cast<guint64>(realSamples->end), rate);
        m_tune->offset = m_tune->loopStart;
    }
    return true;
}

bool GstMediaPlayer::makeMemoryLoop(const platform::Track& track)
{
    m_tune = std::make_unique<RenderedTune>();
    makeRenderer(track);
    if (!waitForRendering(track.midi, track.realSamples))
        return false;
    m_pipeline = static_cast<GstElement*>(m_api->gst_object_ref_sink(m_api->gst_pipeline_new(nullptr)));
    m_pipelineSignals.connect(m_pipeline, "deep-element-added", handleElementAdded, const_cast<GstApi*>(m_api));
    GstElement* previous = nullptr;
    auto add = [this, &previous](const char* factory) {
        return previous = appendElement(*m_api, m_pipeline, previous, factory, "the player");
    };
    GstElement* source = add("appsrc");
    GstCaps* caps = m_api->gst_caps_from_string(kTuneCaps);
    // A small queue before the sink: what is queued is already past the next
    // loop point, and the sink holds plenty to bridge a late thread.
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "max-bytes",
        guint64 { 2 * kTuneChunkFrames * kTuneFrameBytes }, nullptr);
    m_api->gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    GstAppSrcCallbacks callbacks {};
    callbacks.need_data = feedTune;
    m_api->gst_app_src_set_callbacks(reinterpret_cast<GstAppSrc*>(source), &callbacks, m_tune.get(), nullptr);
    add("audioconvert");
    add("audioresample");
    m_audioSink = add("autoaudiosink");
    return true;
}

void GstMediaPlayer::setSource(GstElement* player, const std::string& path)
{
    GError* uriError = nullptr;
    GCharPtr uri(m_api->gst_filename_to_uri(path.c_str(), &uriError));
    if (!uri) {
        GErrorPtr owned(uriError);
        throw std::runtime_error(owned ? owned->message : "Invalid file name");
    }
    g_object_set(player, "uri", uri.get(), nullptr);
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
    m_api->gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    // An end seen while prerolling belongs to the stream before the segment
    // seek below replaces it; a tune looped from memory needs no seek.
    std::optional<GstMessageType> end = waitUntilReady();
    requireRealSink();
    if (m_tune)
        return end;
    // Without a stop, a parser may end the segment at its own estimate of the
    // length (FLAC's rounds up to whole blocks), which the sink then plays as
    // silence; the stream's exact duration closes it at the last sample.
    gint64 duration = -1;
    if (m_segmentStop < 0 && m_api->gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) && duration > 0)
        m_segmentStop = duration;
    // From here on the track plays as one segment, so its end is reported
    // while the sink still holds audio to bridge the restart.
    if (!seekToStart())
        throw std::runtime_error("The file cannot be played from its start");
    return waitUntilReady();
}

std::optional<GstMessageType> GstMediaPlayer::waitUntilReady()
{
    // Popping discards every message that does not match the filter, so the
    // ends of the track are asked for too and handed back.
    constexpr auto kWanted = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_ASYNC_DONE
        | GST_MESSAGE_SEGMENT_DONE | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION);
    std::optional<GstMessageType> end;
    auto take = [this, &end](GstMessage* message) {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            throw std::runtime_error(errorText(*m_api, message));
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
    GstObjectPtr<GstBus> bus(m_api->gst_element_get_bus(m_pipeline));
    gint64 deadline = g_get_monotonic_time() + gint64 { kOpenTimeoutSeconds } * G_USEC_PER_SEC;
    for (;;) {
        GstState current = GST_STATE_VOID_PENDING;
        GstStateChangeReturn result = m_api->gst_element_get_state(m_pipeline, &current, nullptr, 0);
        gint64 left = deadline - g_get_monotonic_time();
        if (result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL) {
            // Messages that came before the change finished still count.
            while (GstMessagePtr message { m_api->gst_bus_pop_filtered(bus.get(), kWanted) })
                take(message.get());
            return end;
        }
        if (left <= 0)
            throw std::runtime_error("The file did not become ready to play in time");
        GstMessagePtr message { m_api->gst_bus_timed_pop_filtered(bus.get(), std::min<gint64>(left, 50 * G_USEC_PER_SEC / 1000) * GST_USECOND, kWanted) };
        if (message)
            take(message.get());
    }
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
        throw std::runtime_error(m_sinkWarning.empty() ? "No sound server to play to" : m_sinkWarning);
}

bool GstMediaPlayer::seekToStart()
{
    return seekSegment(*m_api, m_pipeline, m_segmentStart, m_segmentStop, true);
}

void GstMediaPlayer::stopRenderer()
{
    if (m_tune) {
        // Lets a streaming thread waiting for rendered audio go.
        {
            RenderedTune::Locked guard(*m_tune);
            m_tune->stopping = true;
        }
        m_tune->wake();
    }
    if (m_rendererWatch) {
        g_source_remove(m_rendererWatch);
        m_rendererWatch = 0;
    }
    if (m_renderer) {
        m_api->gst_element_set_state(m_renderer, GST_STATE_NULL);
        m_api->gst_object_unref(m_renderer);
        m_renderer = nullptr;
    }
}

void GstMediaPlayer::close()
{
    if (!m_pipeline && !m_renderer)
        return;
    if (m_busWatch) {
        g_source_remove(m_busWatch);
        m_busWatch = 0;
    }
    stopRenderer();
    m_pipelineSignals.disconnectAll();
    if (m_pipeline) {
        m_api->gst_element_set_state(m_pipeline, GST_STATE_NULL);
        m_api->gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }
    // Both pipelines' threads have stopped, so nothing uses the tune now.
    m_tune.reset();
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
        if (!m_tune && !restartSegment())
            return;
        m_atEnd = false;
        m_drained = false;
        m_segmentRunning = true;
    }
    m_api->gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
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
        m_api->gst_element_call_async(m_pipeline, seekOffThread, new RestartRequest { m_segmentStart, m_segmentStop, sinkPad },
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
    m_api->gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_mode = platform::PlayerMode::Paused;
}

void GstMediaPlayer::stop()
{
    if (!m_pipeline)
        return;
    m_api->gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_mode = platform::PlayerMode::Stopped;
}

bool GstMediaPlayer::failedMeanwhile()
{
    if (m_failed)
        return true;
    GstObjectPtr<GstBus> bus(m_api->gst_element_get_bus(m_pipeline));
    GstMessage* error = m_api->gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR);
    if (!error)
        return false;
    // Handed back to the bus, which takes it over, so that the failure
    // reaches the program as any other does, after this command.
    m_api->gst_bus_post(bus.get(), error);
    return true;
}

void GstMediaPlayer::reportFailure(const std::string& text)
{
    m_failed = true;
    m_api->gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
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

gboolean GstMediaPlayer::handleRendererMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* self = static_cast<GstMediaPlayer*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        // The loop would wait for audio that never comes.
        {
            RenderedTune::Locked guard(*self->m_tune);
            self->m_tune->failed = true;
        }
        self->m_tune->wake();
        self->reportFailure(errorText(*self->m_api, message));
    }
    return G_SOURCE_CONTINUE;
}

}
