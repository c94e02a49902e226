#include "platform/gtk/GstMusicProbe.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GstApi.h"
#include "platform/gtk/GstTrackPipeline.h"

#include <stdexcept>

namespace qvz::gtk {

namespace {

// A file that plays is ready in a fraction of a second; one that has not
// become ready by then is reported as not playable rather than holding the
// checker up for as long as the launcher would wait.
constexpr int kReadyTimeoutSeconds = 5;

platform::MusicInfo failure(std::string text)
{
    return { std::nullopt, std::move(text) };
}

// Gets the track ready to play, decoded as `decoding` says; throws the
// media framework's error.
platform::MusicInfo probeWith(const GstApi& api, const platform::Track& track, Decoding decoding)
{
    // The pipeline the player renders the track with, MIDI chain and sound
    // font included; fakesink takes the place of its sink, and as it does not
    // keep to the clock, getting ready takes no longer than decoding one
    // buffer.
    TrackPipeline made = makeTrackPipeline(api, track, "fakesink", decoding);
    SignalConnections signals;
    tuneAddedElements(api, made.pipeline.get(), signals);
    api.gst_element_set_state(made.pipeline.get(), GST_STATE_PAUSED);
    if (!waitUntilReady(api, made.pipeline.get(), kReadyTimeoutSeconds, GST_MESSAGE_UNKNOWN, [](GstMessage*) {}))
        return failure("The file did not become ready to play within " + std::to_string(kReadyTimeoutSeconds) + " seconds");
    platform::MusicInfo info;
    gint64 duration = -1;
    if (api.gst_element_query_duration(made.pipeline.get(), GST_FORMAT_TIME, &duration) && duration >= 0)
        info.lengthMilliseconds = duration / GST_MSECOND;
    return info;
}

}

std::optional<platform::MusicInfo> GstMusicProbe::probe(const platform::Track& track)
{
    const GstApi* api = gstApi();
    if (!api)
        return std::nullopt;
    GError* initError = nullptr;
    if (!api->gst_init_check(nullptr, nullptr, &initError)) {
        GErrorPtr owned(initError);
        return failure(owned ? owned->message : "GStreamer could not be initialised");
    }
    try {
        return probeWith(*api, track, Decoding::OwnChain);
    } catch (const std::runtime_error& error) {
        if (!playbinCanStandIn(track))
            return failure(error.what());
    }
    // As the player does, a file that its format's own chain cannot decode
    // is tried with playbin, whose words are reported when that fails too.
    try {
        return probeWith(*api, track, Decoding::Playbin);
    } catch (const std::runtime_error& error) {
        return failure(error.what());
    }
}

}
