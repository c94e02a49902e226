// The checks of the files the settings bring in: the window icon, the
// splash picture, the theme file and the music file, each read by the
// launcher's own reader.

#include "check/CheckContext.h"

#include "mainwindow/ThemeFile.h"
#include "music/MusicFile.h"
#include "settings/LaunchSettings.h"
#include "settings/MenuFolder.h"
#include "startup/JpegPicture.h"
#include "startup/WindowIcon.h"

#include <cstdio>
#include <vector>

namespace qvz::check {

namespace {

// "2:31", or "1:02:05" for an hour or more, rounded to the second.
std::string trackLength(int64_t milliseconds)
{
    // Anything under half a second would round to zero seconds, so it is named in words instead of
    // being shown as "0:00".
    if (milliseconds < 500)
        return "under a second";
    // Adding 500 before dividing rounds half up: 150,500 ms gives 151 s, shown as "2:31", while
    // 150,499 ms gives "2:30".
    int64_t seconds = (milliseconds + 500) / 1000;
    char text[32];
    // From an hour on, the hours lead and the minutes take the remainder: 3,725 s gives 1 hour, 62
    // % 60 = 2 minutes and 5 seconds, so "1:02:05".
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    return text;
}

// The splash picture against the window Sw and Sh make.
void reportPictureFit(CheckContext& context, const std::string& file, const platform::Picture& picture)
{
    // Both warnings can fire for one picture: against a 640 × 480 splash, an 800 × 400 picture is
    // clipped at the right and also leaves a strip of button-face colour.
    int width = context.form.splashWidth;
    int height = context.form.splashHeight;
    std::string window = "the " + sizeText(width, height) + " splash (Sw \u00d7 Sh)";
    // The edges named follow which side is too large: width alone gives "right", height alone
    // "bottom", both give "right and bottom".
    if (picture.width > width || picture.height > height)
        context.report.add(file, 0, Severity::Warning,
            "the picture is larger than " + window + ": it is clipped at the "
                + (picture.width > width ? (picture.height > height ? "right and bottom" : "right") : "bottom"));
    if (picture.width < width || picture.height < height)
        context.report.add(file, 0, Severity::Warning,
            "the picture (" + sizeText(picture.width, picture.height) + ") is smaller than " + window
                + ": the rest shows the button-face colour");
}

// Checks the file musicfile names, with every message on that key's line; run finds the file,
// reads its head, asks the probe, then judges format and playback, and sets m_name and m_length
// first, so reportFormat and reportPlayback work only when called from run after findFile
// succeeds.
class MusicCheck {
public:
    explicit MusicCheck(CheckContext& context)
        : m(context)
        , m_line(context.form.musicFileLine)
    {
    }

    void run()
    {
        // A missing or refused file has already been reported by findFile, so nothing more is
        // said.
        std::optional<std::string> path = findFile();
        if (!path)
            return;
        m_name = m.relative(*path);
        std::string head = platform::readFileHead(m.files, *path, music::kMusicHeadBytes).value_or("");
        platform::Track track = music::trackFor(m.files, *path);
        // The framework is asked before the format is judged, so that a file
        // it cannot play gets one warning in its words, not a guess as well.
        std::optional<platform::MusicInfo> played = m.musicProbe ? m.musicProbe->probe(track) : std::nullopt;
        // With no probe result or no length in it, m_length stays empty and no time is shown; a
        // length of 150,500 ms appends ", 2:31".
        m_length = played && played->lengthMilliseconds ? ", " + trackLength(*played->lengthMilliseconds) : "";
        bool soundFontMissing = reportFormat(music::musicFormatOf(head), track, played);
        // Playback is judged only when a probe was supplied; without one nothing is said of
        // whether the file plays.
        if (m.musicProbe)
            reportPlayback(played, soundFontMissing);
    }

private:
    void warn(Severity severity, std::string text) { m.report.add(std::string(kSettingsFileName), m_line, severity, std::move(text)); }

    // The music file the launcher opens; nothing, with the reason, when none.
    std::optional<std::string> findFile()
    {
        const std::string& value = m.form.musicFile;
        if (value.empty()) {
            warn(Severity::Warning, "music is on but musicfile is empty: no music plays");
            return std::nullopt;
        }
        // Absolute paths are refused before joining: "/a.ogg" and "D:\a.ogg" are refused, while
        // "C:a.ogg" has no separator after the colon and goes on to be joined.
        if (value.front() == '/' || value.front() == '\\' || isDriveLetterPath(value)) {
            warn(Severity::Error,
                "musicfile: " + quoted(value) + " is an absolute path; it is joined to the menu folder and names no file: no music plays");
            return std::nullopt;
        }
        std::string spelt = musicFilePath(m.folder, value);
        // When the file exists only in other letter case, locate returns that path with its own
        // warning, and no error follows.
        std::optional<std::string> path = m.locate(spelt, std::string(kSettingsFileName), m_line, "the music file");
        if (!path)
            warn(Severity::Error,
                "musicfile: " + quoted(m.relative(spelt)) + " is not there: no music plays, and the launcher says nothing");
        return path;
    }

    // Says what the format does for the loop; true when it is MIDI and the
    // machine has no sound font, which has been said.
    bool reportFormat(music::MusicFormat format, const platform::Track& track,
        const std::optional<platform::MusicInfo>& played)
    {
        std::string music = "Music: " + m_name;
        // Only MP3 and MIDI can warn here; Ogg, FLAC and WAV are only described as looping without
        // a gap.
        switch (format) {
        case music::MusicFormat::Mp3:
            if (track.realSamples) {
                m.action(music + ", MP3 with a LAME header" + m_length + ": loops without a gap");
            } else {
                m.action(music + ", MP3 without a LAME header" + m_length);
                warn(Severity::Warning,
                    "musicfile: " + quoted(m_name)
                        + " is an MP3 without a LAME header, so its encoder padding leaves a short gap at every loop (Ogg Vorbis, FLAC or WAV loop without one)");
            }
            return false;
        case music::MusicFormat::Ogg:
            m.action(music + ", Ogg" + m_length + ": loops without a gap");
            return false;
        case music::MusicFormat::Flac:
            m.action(music + ", FLAC" + m_length + ": loops without a gap");
            return false;
        case music::MusicFormat::Wav:
            m.action(music + ", WAV" + m_length + ": loops without a gap");
            return false;
        // Returns true only when the track has no sound font, after the warning, so that
        // reportPlayback holds back GStreamer's own error.
        case music::MusicFormat::Midi:
            m.action(music + ", MIDI" + m_length + ", played with a General MIDI sound font");
            if (track.soundFont)
                return false;
            warn(Severity::Warning,
                "MIDI music needs a General MIDI sound font, and this machine has none in /usr/share/sounds/sf3 or sf2 (package timgm6mb-soundfont): no music plays here");
            return true;
        case music::MusicFormat::Unknown:
            break;
        }
        // An unrecognised head has three outcomes: a probe result without an error is described, a
        // missing result is warned about here, and a result with an error is left to
        // reportPlayback.
        if (played && played->error.empty())
            m.action(music + ", a format GStreamer plays here" + m_length + "; whether it loops without a gap is not known");
        else if (!played)
            warn(Severity::Warning,
                "musicfile: the format of " + quoted(m_name)
                    + " is not recognised from its first bytes; if it cannot be played the launcher shows an error box at start");
        return false;
    }

    void reportPlayback(const std::optional<platform::MusicInfo>& played, bool soundFontMissing)
    {
        // A probe is present here, so getting no result is reported as GStreamer being missing,
        // and only as a note.
        if (!played) {
            warn(Severity::Note,
                "musicfile: GStreamer is not installed on this machine, so whether it plays " + quoted(m_name)
                    + " was not tried; the launcher says so in an error box at start");
        } else if (!played->error.empty() && !soundFontMissing) {
            // Without a sound font the synthesiser's own failure says less
            // than the warning about the font already given.
            warn(Severity::Warning,
                "musicfile: GStreamer on this machine cannot play " + quoted(m_name) + ": \"" + played->error
                    + "\"; the launcher shows this in an error box at start");
        }
    }

    CheckContext& m;
    int m_line;
    // The path relative to the menu folder, and either ", m:ss" or empty; both are set in run.
    std::string m_name;
    std::string m_length;
};

}

// The icon comes from chooseWindowIcon on the settings file; the file is then listed again only to
// find the line a warning should point at.
void checkWindowIcon(CheckContext& context)
{
    std::string settingsFile = settingsPath(context.files);
    WindowIcon icon = chooseWindowIcon(context.files, SettingsReader(context.files, settingsFile));
    std::string file(kSettingsFileName);
    // The line the lookup reads, from the same reader listing the file.
    int line = 0;
    if (icon.reference.kind != IconReference::Kind::None) {
        std::string bytes = platform::readFileHead(context.files, settingsFile, kMaxProfileBytes + 1).value_or("");
        for (const ProfileLine& entry : listProfile(bytes).lines) {
            // The first setting the reader actually reads in the autorun section with the icon key
            // wins, both names compared ignoring ASCII case; when none matches, line stays 0.
            if (entry.kind == ProfileLine::Kind::Setting && entry.reading == ProfileLine::Reading::Read
                && entry.section && equalsIgnoringAsciiCase(*entry.section, kAutorunSection)
                && equalsIgnoringAsciiCase(entry.key, autorun::kIcon.name)) {
                line = entry.number;
                break;
            }
        }
    }
    std::string own = "the program's own icon";
    if (icon.reference.kind == IconReference::Kind::None) {
        context.action("Window icon: " + own + " ([autorun] names no icon)");
        return;
    }
    // A refused icon is reported with the refusal and the own-icon action; its file is never
    // located.
    if (!icon.refusal.empty()) {
        context.report.add(file, line, Severity::Warning,
            "icon: " + quoted(icon.value) + " cannot be used (" + icon.refusal + "): the windows carry " + own
                + "; name an .ico, .png or .bmp file of the menu folder");
        context.action("Window icon: " + own);
        return;
    }
    // Warns when the file is found only in other letter case, as for every
    // other file of the menu.
    if (icon.path && *icon.path != icon.reference.path)
        context.locate(icon.reference.path, file, line, "the icon");
    // Sizes are joined with commas, as in "16 × 16, 32 × 32"; with no images the parentheses stay
    // empty.
    std::string sizes;
    for (const platform::IconImage& image : icon.images)
        sizes += (sizes.empty() ? "" : ", ") + sizeText(image.width, image.height);
    context.action("Window icon: " + context.relative(icon.path.value_or(icon.reference.path)) + " (" + sizes + ")");
}

void checkSplashPicture(CheckContext& context)
{
    std::string spelt = context.folder + std::string(kSplashPictureFileName);
    std::string file(kSplashPictureFileName);
    // When locate finds nothing, the spelt path is opened anyway, so that openFile supplies the
    // reason quoted in the error box, which names the path as spelt.
    std::string path = context.locate(spelt, file, 0, "the splash picture").value_or(spelt);
    std::string reason;
    std::unique_ptr<platform::InputFile> input = context.files.openFile(path, reason);
    if (!input) {
        context.report.add(file, 0, Severity::Error,
            "the launcher shows the error box \"" + errorBoxText("Cannot open file \"" + spelt + "\". " + reason)
                + "\" and then its built-in picture");
        return;
    }
    platform::Picture picture;
    // A JpegError from either checkJpeg or decodeJpeg ends the check with the error box report,
    // before any fit is judged.
    try {
        checkJpeg(*input);
        // One pixel more than the window tells a picture that is clipped
        // from one that fits exactly, without decoding what is never shown.
        input = context.files.openFile(path, reason);
        if (input)
            picture = decodeJpeg(*input, context.form.splashWidth + 1, context.form.splashHeight + 1);
    } catch (const JpegError& error) {
        context.report.add(file, 0, Severity::Error,
            "the launcher shows the error box \"" + errorBoxText(error.what()) + "\" and then its built-in picture");
        return;
    }
    reportPictureFit(context, file, picture);
    context.action("Splash picture: " + context.relative(path) + ", a JPEG the launcher can show");
}

void checkTheme(CheckContext& context)
{
    std::string spelt = context.folder + std::string(kThemeFileName);
    std::string file(kThemeFileName);
    std::optional<std::string> path = context.locate(spelt, file, 0, "the theme file");
    std::vector<ThemeLineNotUnderstood> notUnderstood;
    std::vector<ThemePictureRefused> refused;
    // A theme file missing in both spellings and one that readThemeFile rejects get the same
    // warning; the collected lines and pictures are reported only when reading succeeds.
    if (!path || !readThemeFile(context.files, *path, context.folder, &notUnderstood, &refused)) {
        context.report.add(file, 0, Severity::Warning,
            "scin is FromThemeFile, but the theme file cannot be read: the frame shows the plain FromThemeFile look");
        return;
    }
    for (const ThemeLineNotUnderstood& line : notUnderstood)
        context.report.add(file, line.number, Severity::Warning,
            "line not understood (" + line.reason + "): " + quoted(line.text) + " is ignored");
    for (const ThemePictureRefused& picture : refused)
        context.report.add(file, 0, Severity::Warning,
            "the picture " + quoted(context.relative(picture.path)) + " cannot be read (" + picture.reason
                + "): the launcher draws its part from the colours");
    context.action("Theme: " + context.relative(*path));
}

// Runs whatever form.music says; musicFile and musicFileLine are the ones the settings check left
// in form.
void checkMusic(CheckContext& context)
{
    MusicCheck(context).run();
}

}
