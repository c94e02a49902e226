#include "platform/gtk/GstMusicProbe.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GstApi.h"

#include <memory>

namespace qvz::gtk {

namespace {

// A file that plays is ready in a fraction of a second; one that has not
// become ready by then is reported as not playable rather than holding the
// checker up for as long as the launcher would wait.
constexpr gint64 kReadyTimeoutSeconds = 5;

platform::MusicInfo failure(std::string text)
{
    return { std::nullopt, std::move(text) };
}

// A pipeline is taken down to NULL before its last reference goes, as
// GStreamer requires.
struct StoppedPipeline {
    void operator()(GstElement* pipeline) const
    {
        gstApi()->gst_element_set_state(pipeline, GST_STATE_NULL);
        gstApi()->gst_object_unref(pipeline);
    }
};

// The first error GStreamer reports while getting the file ready, or empty
// once it is ready.
std::string waitUntilReady(const GstApi& api, GstElement* pipeline)
{
    GstObjectPtr<GstBus> bus(api.gst_element_get_bus(pipeline));
    gint64 deadline = g_get_monotonic_time() + kReadyTimeoutSeconds * G_USEC_PER_SEC;
    for (;;) {
        gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0)
            return "The file did not become ready to play within " + std::to_string(kReadyTimeoutSeconds) + " seconds";
        GstMessagePtr message { api.gst_bus_timed_pop_filtered(
            bus.get(), left * GST_USECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE)) };
        if (!message)
            continue;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ASYNC_DONE)
            return {};
        GError* raw = nullptr;
        gchar* debug = nullptr;
        api.gst_message_parse_error(message.get(), &raw, &debug);
        GErrorPtr error(raw);
        GCharPtr debugText(debug);
        return error && error->message ? error->message : "Unknown media error";
    }
}

}

std::optional<platform::MusicInfo> GstMusicProbe::probe(const platform::Track& track)
{
    const std::string& path = track.path;
    const GstApi* api = gstApi();
    if (!api)
        return std::nullopt;
    GError* initError = nullptr;
    if (!api->gst_init_check(nullptr, nullptr, &initError)) {
        GErrorPtr owned(initError);
        return failure(owned ? owned->message : "GStreamer could not be initialised");
    }
    GError* uriError = nullptr;
    GCharPtr uri(api->gst_filename_to_uri(path.c_str(), &uriError));
    if (!uri) {
        GErrorPtr owned(uriError);
        return failure(owned ? owned->message : "Invalid file name");
    }
    GstElement* made = api->gst_element_factory_make("playbin", nullptr);
    if (!made)
        return failure("GStreamer's playbin element is not installed");
    std::unique_ptr<GstElement, StoppedPipeline> pipeline(static_cast<GstElement*>(api->gst_object_ref_sink(made)));
    // playbin takes its own references to the sinks. fakesink does not keep
    // to the clock, so getting ready takes no longer than decoding one buffer.
    GstElement* audioSink = api->gst_element_factory_make("fakesink", nullptr);
    GstElement* videoSink = api->gst_element_factory_make("fakesink", nullptr);
    g_object_set(pipeline.get(), "uri", uri.get(), "flags", kPlayFlagAudio, nullptr);
    if (audioSink)
        g_object_set(pipeline.get(), "audio-sink", audioSink, nullptr);
    if (videoSink)
        g_object_set(pipeline.get(), "video-sink", videoSink, nullptr);
    // A failure to change state puts its reason on the bus as well, so it is
    // read from there in either case.
    api->gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    std::string error = waitUntilReady(*api, pipeline.get());
    if (!error.empty())
        return failure(error);
    platform::MusicInfo info;
    gint64 duration = -1;
    if (api->gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration) && duration >= 0)
        info.lengthMilliseconds = duration / GST_MSECOND;
    return info;
}

}
