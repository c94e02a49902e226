#pragma once
// Whether GStreamer on this machine can play a music file, and its length:
// the track is opened through the pipeline the launcher's player builds for
// it (GstTrackPipeline: playbin, or for a MIDI tune the synthesiser's chain
// with the track's sound font) and made ready to play into a sink that
// discards the sound, so no sound server is needed and nothing is heard.
// Not covered: whether a sound server answers when the launcher really plays.

#include "platform/MachineInfo.h"

namespace qvz::gtk {

class GstMusicProbe final : public platform::MusicProbe {
public:
    std::optional<platform::MusicInfo> probe(const platform::Track& track) override;
};

}
