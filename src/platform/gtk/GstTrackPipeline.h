#pragma once
// The parts of a pipeline that plays a track, shared by the music player and
// the menu checker's probe, so that the probe opens a file exactly as the
// player does and only its sink differs.
//
// Implemented: a chain of its own for each format the program knows by its
// first bytes, so that only that format's plugins are loaded (WAV: wavparse;
// FLAC: flacparse ! flacdec; MP3: id3demux ! mpegaudioparse ! avdec_mp3; Ogg:
// oggdemux ! vorbisdec or opusdec, by the stream's codec; a MIDI tune:
// midiparse ! fluiddec with the track's sound font; each ! audioconvert !
// audioresample); playbin for audio alone for any other file; the sink settings every element added
// to a playing pipeline gets; a bounded wait for a pipeline to become ready
// that throws the first error it posts, in the media framework's words.
// Not yet: a chained Ogg file (streams one after another) plays its first
// stream only, and an Ogg file's codecs other than Vorbis and Opus are not
// played. Not here: what the player does with a pipeline once it is ready.

#include "platform/MediaPlayer.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GstApi.h"

#include <functional>
#include <string>

namespace qvz::gtk {

// How long an open waits for the track to become ready to play, and what it
// says when that takes longer.
inline constexpr int kOpenTimeoutSeconds = 10;
inline constexpr const char* kNotReadyInTimeText = "The file did not become ready to play in time";

// The text of an error or warning message, in the media framework's words.
std::string errorText(const GstApi& api, GstMessage* message);

// The name of the factory that made an element, or null.
const gchar* factoryName(const GstApi& api, GstElement* element);

// A time in the media framework's units for a count of samples at `rate`.
gint64 samplesToTime(const GstApi& api, int64_t samples, int rate);

// Makes an element of `factory`, adds it to `pipeline` and links it after
// `previous` (when there is one); throws a text naming what is missing.
// `what` names the pipeline in that text.
GstElement* appendElement(const GstApi& api, GstElement* pipeline, GstElement* previous, const char* factory,
    const char* what);

// Sets the file a playbin plays; throws when the path makes no URI.
void setSource(const GstApi& api, GstElement* playbin, const std::string& path);

// A pipeline and the sink it plays to.
struct TrackPipeline {
    GstPipelinePtr pipeline;
    // The sink, which the pipeline holds; null where playbin chooses its own.
    GstElement* sink = nullptr;
};

// playbin for audio alone, playing to an element of `audioSinkFactory`, or
// to one of its own choosing when that factory is missing. Throws when
// playbin is missing.
TrackPipeline makePlaybin(const GstApi& api, const char* audioSinkFactory);

// How a track is decoded: through its format's own chain, or by playbin.
// A file that its format's chain cannot decode goes to playbin, whose
// discovery may find what the first bytes hid (an ID3 tag before FLAC) and
// otherwise says why not in its own words.
enum class Decoding {
    OwnChain,
    Playbin,
};

// The track's format has a chain of its own that playbin can stand in for
// (a MIDI tune's needs its sound font, which playbin is not given).
bool playbinCanStandIn(const platform::Track& track);

// A pipeline that decodes the track into an element of `sinkFactory`: a file
// of a known format through that format's chain (a MIDI tune through the
// synthesiser's, with the track's sound font) unless `decoding` says
// playbin, any other file through playbin. Throws a text naming what is
// missing.
TrackPipeline makeTrackPipeline(const GstApi& api, const platform::Track& track, const char* sinkFactory,
    Decoding decoding = Decoding::OwnChain);

// Gives every element later added to the pipeline the settings the player
// needs (how much an audio sink holds, the synthesiser's gain). The
// connection is cut when `signals` goes, or with the pipeline.
void tuneAddedElements(const GstApi& api, GstElement* pipeline, SignalConnections& signals);

// Waits until the pipeline has finished its state change, taking the
// messages of the `wanted` types off its bus and handing each to `take`;
// those queued when the change finishes are handed over too. Throws the
// first error posted meanwhile. False when it is not ready within
// `timeoutSeconds`. Messages of other types are dropped: nothing else reads
// the bus while a pipeline is being got ready.
bool waitUntilReady(const GstApi& api, GstElement* pipeline, int timeoutSeconds, GstMessageType wanted,
    const std::function<void(GstMessage*)>& take);

}
