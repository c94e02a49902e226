#include "platform/gtk/GstTrackPipeline.h"

#include <algorithm>
#include <stdexcept>

namespace qvz::gtk {

namespace {

// How the audio sink takes a playing track: the sound server is handed a
// period at a time and holds up to three. Each period wakes the sink's writer,
// the loop's streaming thread and the sound server's client thread two or
// three times: at the sink's own 10 ms that was over three hundred wake-ups a
// second, at 100 ms about forty; a second's period leaves the whole program
// under ten while music loops. Pause and resume do not wait for a period: they
// cork and uncork the stream in the server, which keeps what it was handed.
// The loop wraps on its streaming thread, so what is queued only has to bridge
// a thread held up for a moment, which three periods do many times over.
constexpr gint64 kSinkPeriodMicroseconds = G_USEC_PER_SEC;
constexpr gint64 kSinkBufferMicroseconds = 3 * kSinkPeriodMicroseconds;

// fluidsynth's own master gain (0.2) renders General MIDI about 20 dB below
// the level of ordinary recorded music; this brings a MIDI tune up to it.
constexpr gdouble kMidiSynthGain = 1.0;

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

// filesrc ! midiparse ! fluiddec ! audioconvert ! audioresample ! sink: the
// synthesiser plays the tune with the track's sound font.
TrackPipeline makeMidiChain(const GstApi& api, const platform::Track& track, const char* sinkFactory)
{
    TrackPipeline made { GstPipelinePtr(static_cast<GstElement*>(api.gst_object_ref_sink(api.gst_pipeline_new(nullptr)))) };
    GstElement* previous = nullptr;
    auto add = [&](const char* factory) {
        return previous = appendElement(api, made.pipeline.get(), previous, factory, "the MIDI renderer");
    };
    g_object_set(add("filesrc"), "location", track.path.c_str(), nullptr);
    add("midiparse");
    GstElement* synth = add("fluiddec");
    g_object_set(synth, "synth-gain", kMidiSynthGain, nullptr);
    if (track.soundFont)
        g_object_set(synth, "soundfont", track.soundFont->c_str(), nullptr);
    add("audioconvert");
    add("audioresample");
    made.sink = add(sinkFactory);
    return made;
}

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

const gchar* factoryName(const GstApi& api, GstElement* element)
{
    GstElementFactory* factory = api.gst_element_get_factory(element);
    // A macro of the header that reads the object's name, no call into the library.
    return factory ? gst_plugin_feature_get_name(factory) : nullptr;
}

gint64 samplesToTime(const GstApi& api, int64_t samples, int rate)
{
    return static_cast<gint64>(api.gst_util_uint64_scale(static_cast<guint64>(samples), GST_SECOND, static_cast<guint64>(rate)));
}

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

TrackPipeline makePlaybin(const GstApi& api, const char* audioSinkFactory)
{
    GstElement* made = api.gst_element_factory_make("playbin", nullptr);
    if (!made)
        throw std::runtime_error("GStreamer's playbin element is not installed");
    TrackPipeline playbin { GstPipelinePtr(static_cast<GstElement*>(api.gst_object_ref_sink(made))) };
    // playbin takes its own references to the sinks. A video sink that shows
    // nothing keeps a video track from opening a window, should one be played.
    playbin.sink = api.gst_element_factory_make(audioSinkFactory, nullptr);
    GstElement* videoSink = api.gst_element_factory_make("fakesink", nullptr);
    g_object_set(playbin.pipeline.get(), "flags", kPlayFlagAudio, nullptr);
    if (playbin.sink)
        g_object_set(playbin.pipeline.get(), "audio-sink", playbin.sink, nullptr);
    if (videoSink)
        g_object_set(playbin.pipeline.get(), "video-sink", videoSink, nullptr);
    return playbin;
}

void setSource(const GstApi& api, GstElement* playbin, const std::string& path)
{
    GError* uriError = nullptr;
    GCharPtr uri(api.gst_filename_to_uri(path.c_str(), &uriError));
    if (!uri) {
        GErrorPtr owned(uriError);
        throw std::runtime_error(owned ? owned->message : "Invalid file name");
    }
    g_object_set(playbin, "uri", uri.get(), nullptr);
}

TrackPipeline makeTrackPipeline(const GstApi& api, const platform::Track& track, const char* sinkFactory)
{
    if (track.midi)
        return makeMidiChain(api, track, sinkFactory);
    // playbin finds the file's decoder and converts its output to what the
    // sink asks for, as it does when it plays the file itself.
    TrackPipeline made = makePlaybin(api, sinkFactory);
    if (!made.sink)
        throw std::runtime_error(std::string("GStreamer's ") + sinkFactory + " element is not installed");
    setSource(api, made.pipeline.get(), track.path);
    return made;
}

void tuneAddedElements(const GstApi& api, GstElement* pipeline, SignalConnections& signals)
{
    signals.connect(pipeline, "deep-element-added", handleElementAdded, const_cast<GstApi*>(&api));
}

bool waitUntilReady(const GstApi& api, GstElement* pipeline, int timeoutSeconds, GstMessageType wanted,
    const std::function<void(GstMessage*)>& take)
{
    auto handle = [&](GstMessage* message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            throw std::runtime_error(errorText(api, message));
        take(message);
    };
    // Popping discards every message that does not match the filter, so the
    // caller names all it wants to see.
    auto filter = GstMessageType(wanted | GST_MESSAGE_ERROR);
    GstObjectPtr<GstBus> bus(api.gst_element_get_bus(pipeline));
    gint64 deadline = g_get_monotonic_time() + gint64 { timeoutSeconds } * G_USEC_PER_SEC;
    for (;;) {
        GstState current = GST_STATE_VOID_PENDING;
        // A failure to change state puts its reason on the bus as well, so
        // it is read from there.
        GstStateChangeReturn result = api.gst_element_get_state(pipeline, &current, nullptr, 0);
        gint64 left = deadline - g_get_monotonic_time();
        if (result == GST_STATE_CHANGE_SUCCESS || result == GST_STATE_CHANGE_NO_PREROLL) {
            // Messages that came before the change finished still count.
            while (GstMessagePtr message { api.gst_bus_pop_filtered(bus.get(), filter) })
                handle(message.get());
            return true;
        }
        if (left <= 0)
            return false;
        GstMessagePtr message { api.gst_bus_timed_pop_filtered(bus.get(), std::min<gint64>(left, 50 * G_USEC_PER_SEC / 1000) * GST_USECOND, filter) };
        if (message)
            handle(message.get());
    }
}

}
