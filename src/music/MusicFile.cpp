/*
 * Decides a music file's format from its first bytes and builds the Track the device opens.
 * trackFor reads kMusicHeadBytes and classifies them with musicFormatOf. For an MP3 it then reads
 * a bounded range from the first frame after any ID3v2 tag to find the real samples. For a MIDI
 * tune it looks up a sound font on disk; every other format gets a track with only its path and
 * format set.
 */
#include "music/MusicFile.h"

#include "music/Mp3Gapless.h"

#include <algorithm>

namespace qvz::music {

namespace {

// The eleven set bits of an MPEG frame sync: 0xFF, then the top three bits of the next byte, so
// bytes FF FB pass and FF 1B do not.
bool isMpegAudioFrame(std::string_view head)
{
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF
        && (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0;
}

// The form type sits at bytes 8 to 11, after the 4-byte chunk size, so twelve bytes are needed;
// kMusicHeadBytes gives exactly that.
bool isRiff(std::string_view head, std::string_view form)
{
    return head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == form;
}

}

MusicFormat musicFormatOf(std::string_view head)
{
    if (head.starts_with("ID3") || isMpegAudioFrame(head))
        return MusicFormat::Mp3;
    if (head.starts_with("OggS"))
        return MusicFormat::Ogg;
    if (head.starts_with("fLaC"))
        return MusicFormat::Flac;
    if (isRiff(head, "WAVE"))
        return MusicFormat::Wav;
    if (head.starts_with("MThd") || isRiff(head, "RMID"))
        return MusicFormat::Midi;
    return MusicFormat::Unknown;
}

std::optional<std::string> findSoundFont(platform::FileSystem& files)
{
    for (std::string_view path : kSoundFontFiles) {
        if (files.fileExists(std::string(path)))
            return std::string(path);
    }
    // Folders are searched only when none of the named files exists; sorting the listing makes the
    // pick independent of the order the folder returns.
    for (std::string_view folder : kSoundFontFolders) {
        std::optional<std::vector<std::string>> names = files.listFolder(std::string(folder));
        if (!names)
            continue;
        std::sort(names->begin(), names->end());
        for (const std::string& name : *names) {
            std::string path = std::string(folder) + "/" + name;
            if (files.fileExists(path))
                return path;
        }
    }
    return std::nullopt;
}

platform::Track trackFor(platform::FileSystem& files, const std::string& path)
{
    platform::Track track;
    track.path = path;
    std::optional<std::string> head = platform::readFileHead(files, path, kMusicHeadBytes);
    // An unreadable head returns the track with only its path set.
    if (!head)
        return track;
    track.format = musicFormatOf(*head);
    switch (track.format) {
    // Reads kLameHeaderReach bytes from the first frame's offset; realSamples stays empty when
    // that range cannot be read or holds no usable LAME header.
    case MusicFormat::Mp3:
        // Decoders here do not trim the encoder delay and padding that an
        // MP3's LAME header records, so the device is told where the real
        // samples are; otherwise every loop would carry a short silence.
        if (auto frame = platform::readFileRange(files, path, mp3FirstFrameOffset(*head), kLameHeaderReach))
            track.realSamples = mp3RealSamples(*frame);
        break;
    case MusicFormat::Midi:
        // Empty when the machine has no sound font.
        track.soundFont = findSoundFont(files);
        break;
    default:
        break;
    }
    return track;
}

}
