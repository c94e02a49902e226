#include "platform/gtk/GstTrackPipeline.h"

#include <algorithm>
#include <array>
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

// The text posted when a demuxer has found every stream of a file and none
// could be played.
constexpr const char* kNoAudioStreamText = "The file holds no audio stream that can be decoded here";

// The elements that turn a file of a known format into raw audio, after the
// file's source; each one's output goes to the next. The Ogg demuxer adds
// its output once it has read the file's start, and is linked then. Only these
// elements' plugins are loaded, where playbin's discovery loads every
// typefinder with its libraries and adds a queue with a thread of its own;
// the decoders are those playbin chooses here, so the samples are the same.
struct DecodingChain {
    platform::MusicFormat format;
    std::array<const char*, 3> elements;
};
constexpr std::array kDecodingChains {
    DecodingChain { platform::MusicFormat::Wav, { "wavparse" } },
    DecodingChain { platform::MusicFormat::Flac, { "flacparse", "flacdec" } },
    // An ID3 tag, at the start or the end, is taken off by id3demux, which
    // passes a file without one as it is.
    DecodingChain { platform::MusicFormat::Mp3, { "id3demux", "mpegaudioparse", "avdec_mp3" } },
    // An Ogg file's decoder is chosen by the stream's codec; see kOggDecoders.
    DecodingChain { platform::MusicFormat::Ogg, { "oggdemux" } },
};

// The decoder for each codec an Ogg file may carry, by the demuxer's caps.
struct OggDecoder {
    const char* caps;
    const char* factory;
};
constexpr std::array kOggDecoders {
    OggDecoder { "audio/x-vorbis", "vorbisdec" },
    OggDecoder { "audio/x-opus", "opusdec" },
};

// The one element whose output appears only once it has read the file.
constexpr const char* kOggDemuxer = "oggdemux";

const char* oggDecoderFor(const GstApi& api, GstPad* pad)
{
    GstCaps* caps = api.gst_pad_get_current_caps(pad);
    if (!caps)
        return nullptr;
    const gchar* name = api.gst_structure_get_name(api.gst_caps_get_structure(caps, 0));
    const char* factory = nullptr;
    for (const OggDecoder& decoder : kOggDecoders) {
        if (name && g_str_equal(name, decoder.caps))
            factory = decoder.factory;
    }
    api.gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    return factory;
}

// Runs on the streaming thread when the demuxer has found a stream (`data`
// is the element after the decoder): the first audio stream it can decode
// is linked through its codec's decoder, the others are left unlinked (the
// demuxer drops what no one takes).
void decodeDemuxedStream(GstElement* demuxer, GstPad* pad, gpointer data)
{
    auto* next = static_cast<GstElement*>(data);
    const GstApi& api = *gstApi();
    GstObjectPtr<GstPad> taken(api.gst_element_get_static_pad(next, "sink"));
    if (!taken || api.gst_pad_is_linked(taken.get()))
        return;
    const char* factory = oggDecoderFor(api, pad);
    GstElement* decoder = factory ? api.gst_element_factory_make(factory, nullptr) : nullptr;
    if (!decoder)
        return; // reported when the demuxer has found every stream
    api.gst_bin_add(reinterpret_cast<GstBin*>(GST_ELEMENT_PARENT(demuxer)), decoder);
    api.gst_element_link(decoder, next);
    api.gst_element_sync_state_with_parent(decoder);
    api.gst_element_link_pads(demuxer, GST_PAD_NAME(pad), decoder, nullptr);
}

// Runs when the demuxer has found every stream of the file: one that had none
// to play says so, as playbin would, instead of never becoming ready.
void checkDemuxedStreams(GstElement* demuxer, gpointer data)
{
    const GstApi& api = *gstApi();
    GstObjectPtr<GstPad> taken(api.gst_element_get_static_pad(static_cast<GstElement*>(data), "sink"));
    if (!taken || api.gst_pad_is_linked(taken.get()))
        return;
    GError* error = g_error_new_literal(api.gst_stream_error_quark(), GST_STREAM_ERROR_CODEC_NOT_FOUND, kNoAudioStreamText);
    api.gst_element_post_message(demuxer, api.gst_message_new_error(reinterpret_cast<GstObject*>(demuxer), error, nullptr));
    g_error_free(error);
}

// Links the demuxer's stream, through its decoder, to `next` once it has
// found it. The bin that holds the demuxer holds `next` too.
void decodeWhenFound(GstElement* demuxer, GstElement* next)
{
    g_signal_connect(demuxer, "pad-added", G_CALLBACK(decodeDemuxedStream), next);
    g_signal_connect(demuxer, "no-more-pads", G_CALLBACK(checkDemuxedStreams), next);
}

// filesrc ! [the format's chain] ! audioconvert ! audioresample ! sink.
TrackPipeline makeDecodingChain(const GstApi& api, const platform::Track& track, const DecodingChain& chain,
    const char* sinkFactory)
{
    static constexpr const char* kWhat = "the decoder";
    TrackPipeline made { GstPipelinePtr(static_cast<GstElement*>(api.gst_object_ref_sink(api.gst_pipeline_new(nullptr)))) };
    GstElement* previous = appendElement(api, made.pipeline.get(), nullptr, "filesrc", kWhat);
    g_object_set(previous, "location", track.path.c_str(), nullptr);
    // The demuxer is linked to what follows it once it has found its stream.
    GstElement* demuxer = nullptr;
    auto add = [&](const char* factory) {
        GstElement* element = appendElement(api, made.pipeline.get(), demuxer ? nullptr : previous, factory, kWhat);
        if (demuxer)
            decodeWhenFound(demuxer, element);
        demuxer = g_str_equal(factory, kOggDemuxer) ? element : nullptr;
        return previous = element;
    };
    for (const char* factory : chain.elements) {
        if (factory)
            add(factory);
    }
    add("audioconvert");
    add("audioresample");
    made.sink = add(sinkFactory);
    return made;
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

bool playbinCanStandIn(const platform::Track& track)
{
    return std::any_of(kDecodingChains.begin(), kDecodingChains.end(),
        [&](const DecodingChain& chain) { return chain.format == track.format; });
}

TrackPipeline makeTrackPipeline(const GstApi& api, const platform::Track& track, const char* sinkFactory,
    Decoding decoding)
{
    if (track.format == platform::MusicFormat::Midi)
        return makeMidiChain(api, track, sinkFactory);
    for (const DecodingChain& chain : kDecodingChains) {
        if (chain.format == track.format && decoding == Decoding::OwnChain)
            return makeDecodingChain(api, track, chain, sinkFactory);
    }
    // For a file of no format known here, playbin finds the decoder and
    // converts its output to what the sink asks for.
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
