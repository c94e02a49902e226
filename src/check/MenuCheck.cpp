#include "check/MenuCheck.h"

#include "check/PageLinks.h"
#include "mainwindow/LinkPolicy.h"
#include "mainwindow/SkinStyles.h"
#include "mainwindow/MenuWindowDesign.h"
#include "mainwindow/ThemeFile.h"
#include "music/BackgroundMusic.h"
#include "music/Mp3Gapless.h"
#include "music/MusicFile.h"
#include "settings/LaunchSettings.h"
#include "settings/SettingsText.h"
#include "startup/JpegPicture.h"
#include "startup/Splash.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <set>

namespace qvz::check {

using platform::DesktopInfo;
using platform::MusicInfo;
using platform::MusicProbe;

namespace {

using settings::asciiLowered;
using settings::equalsIgnoringAsciiCase;

constexpr std::string_view kStartPage = "qvz.htm";
constexpr std::string_view kMusicLinkExtension = ".mp3";
// The size setting's two values and the sizes the window takes with
// "Custorm" when sizeW or sizeh is left out.
constexpr std::string_view kFullscreen = "Fullscreen";
constexpr std::string_view kCustomSize = "Custorm";
constexpr int32_t kDefaultCustomWidth = 680;
constexpr int32_t kDefaultCustomHeight = 523;
// A page longer than this is checked only this far.
constexpr size_t kMaxPageBytes = size_t { 8 } << 20;

enum class Kind { Boolean, Integer, String };

struct KnownKey {
    std::string_view name;
    Kind kind;
};

// The keys of [form], in the order the launcher reads them.
constexpr std::array<KnownKey, 12> kKnownKeys { {
    { "UseSplash", Kind::Boolean },
    { "Effect", Kind::Integer },
    { "DelaySplash", Kind::Integer },
    { "Sw", Kind::Integer },
    { "Sh", Kind::Integer },
    { "Caption", Kind::String },
    { "size", Kind::String },
    { "sizeW", Kind::Integer },
    { "sizeh", Kind::Integer },
    { "scin", Kind::String },
    { "music", Kind::Boolean },
    { "musicfile", Kind::String },
} };

constexpr std::array<std::string_view, 9> kEffectNames {
    "none", "Alpha", "Blocks", "Drip", "Fuse", "Inter", "Roll", "Water", "Wipe",
};

const KnownKey* knownKey(std::string_view name)
{
    for (const KnownKey& key : kKnownKeys) {
        if (equalsIgnoringAsciiCase(key.name, name))
            return &key;
    }
    return nullptr;
}

size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            size_t cost = settings::asciiLower(a[i - 1]) == settings::asciiLower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + cost });
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known key an unknown one is probably a misspelling of, or nothing when
// none is close.
std::optional<std::string_view> nearestKey(std::string_view name)
{
    std::optional<std::string_view> best;
    size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
    for (const KnownKey& key : kKnownKeys) {
        size_t distance = editDistance(name, key.name);
        if (distance < bestDistance) {
            best = key.name;
            bestDistance = distance;
        }
    }
    return best;
}

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

std::string sizeText(int width, int height)
{
    return std::to_string(width) + " \u00d7 " + std::to_string(height);
}

bool isDriveLetterPath(std::string_view text)
{
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':'
        && (text.size() == 2 || text[2] == '\\' || text[2] == '/');
}

// Paths that only exist on the machine a menu was made on.
bool isAuthorMachinePath(std::string_view path)
{
    return isDriveLetterPath(path) || path.starts_with("/home/") || path.starts_with("/Users/")
        || path.starts_with("/root/");
}

// A path with "." and ".." segments worked out and doubled "/" removed.
std::string normalisedPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    for (std::string_view part : parts)
        result += "/" + std::string(part);
    if (result.empty() || path.ends_with('/'))
        result += '/';
    return result;
}

std::string percentDecoded(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            auto high = settings::hexDigitValue(text[i + 1]);
            auto low = settings::hexDigitValue(text[i + 2]);
            if (high && low) {
                result += static_cast<char>(*high * 16 + *low);
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// A local path as the view reports it in a "file:" address.
std::string fileUri(std::string_view path)
{
    static constexpr std::string_view kKeep = "/-._~!$&'()*+,;=:@";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char c : path) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || kKeep.find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri;
}

// The scheme of an address ("https" for "https://..."), or "" for a relative
// one. A single letter before ":" is a Windows drive, not a scheme.
std::string schemeOf(std::string_view target)
{
    size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return asciiLowered(target.substr(0, colon));
}

// A shell that only records what it was asked, so that the launcher's own
// hand-off rule can say whether a target would be started or opened.
class RecordingShell final : public platform::Shell {
public:
    platform::ShellOutcome startProgram(const std::vector<std::string>& command, const std::string&) override
    {
        started = command;
        return platform::ShellOutcome::Started;
    }
    platform::ShellOutcome open(const std::string&) override { return platform::ShellOutcome::Started; }
    void openWith(const std::string&) override { }
    std::vector<std::string> started;
};

class MenuChecker {
public:
    MenuChecker(platform::FileSystem& files, DesktopInfo* desktop, MusicProbe* musicProbe)
        : m_files(files)
        , m_desktop(desktop)
        , m_musicProbe(musicProbe)
        , m_folder(launchFolder(files))
    {
        m_report.folder = m_folder;
    }

    Report run()
    {
        checkSettings();
        if (m_useSplash)
            checkSplash();
        if (m_scin == "FromThemeFile")
            checkTheme();
        if (m_music)
            checkMusic();
        checkPages();
        sortFindings();
        return std::move(m_report);
    }

private:
    // Each file's findings together and in the order of their lines, as a
    // compiler lists them; files in the order they were first reported.
    void sortFindings()
    {
        std::map<std::string, size_t> fileOrder;
        for (const Finding& finding : m_report.findings)
            fileOrder.emplace(finding.file, fileOrder.size());
        std::stable_sort(m_report.findings.begin(), m_report.findings.end(), [&](const Finding& a, const Finding& b) {
            return std::pair(fileOrder[a.file], a.line) < std::pair(fileOrder[b.file], b.line);
        });
    }

    std::string relative(const std::string& path) const
    {
        return path.starts_with(m_folder) ? path.substr(m_folder.size()) : path;
    }

    void action(std::string text) { m_report.actions.push_back(std::move(text)); }

    // The path that will be opened for `path`: itself, or the one entry that
    // differs only in letter case, with a warning that it works only so.
    std::optional<std::string> locate(const std::string& path, const std::string& file, int line,
        std::string_view what)
    {
        if (m_files.fileExists(path))
            return path;
        if (auto other = platform::resolveWindowsCase(m_files, path)) {
            m_report.add(file, line, Severity::Warning,
                std::string(what) + " " + quoted(relative(path)) + " is found only as " + quoted(relative(*other))
                    + ", with other letter case: the launcher finds it so, other programs may not; rename it to match");
            return other;
        }
        return std::nullopt;
    }

    // --- autorun.inf

    int lineOf(std::string_view key) const
    {
        for (const ProfileLine& line : m_formLines) {
            if (equalsIgnoringAsciiCase(line.key, key))
                return line.number;
        }
        return 0;
    }

    std::optional<std::string> valueOf(std::string_view key) const
    {
        return findProfileValue(m_settingsBytes, kFormSection, key);
    }

    // "Key (line 7): '640px'" or "Key: absent".
    std::string described(std::string_view key) const
    {
        std::optional<std::string> value = valueOf(key);
        if (!value)
            return std::string(key) + ": absent";
        return std::string(key) + " (line " + std::to_string(lineOf(key)) + "): " + quoted(*value);
    }

    int32_t integerSetting(std::string_view key, int32_t defaultValue)
    {
        std::optional<std::string> value = valueOf(key);
        if (!value || value->empty())
            return defaultValue;
        if (auto number = parseInteger(*value))
            return *number;
        m_report.add(m_settingsFile, lineOf(key), Severity::Warning,
            std::string(key) + ": " + quoted(*value)
                + " is not a whole number (words and trailing characters are not read), so " + std::string(key)
                + " takes its default " + std::to_string(defaultValue));
        return defaultValue;
    }

    bool booleanSetting(std::string_view key)
    {
        std::optional<std::string> value = valueOf(key);
        if (!value || value->empty())
            return false;
        if (auto number = parseInteger(*value))
            return *number != 0;
        m_report.add(m_settingsFile, lineOf(key), Severity::Warning,
            std::string(key) + ": " + quoted(*value) + " reads as false (off): only numbers count, write 1 for on");
        return false;
    }

    // A key that the launcher reads only under a condition that does not hold.
    void unread(std::string_view key, std::string_view condition)
    {
        if (valueOf(key))
            m_report.add(m_settingsFile, lineOf(key), Severity::Note,
                std::string(key) + " is read only when " + std::string(condition) + ": ignored");
    }

    void listFile()
    {
        ProfileListing listing = listProfile(m_settingsBytes);
        if (listing.byteOrderMark)
            m_report.add(m_settingsFile, 1, Severity::Note, "starts with a UTF-8 byte-order mark, which is skipped");
        if (listing.truncated)
            m_report.add(m_settingsFile, 0, Severity::Warning, "longer than the launcher reads: only its first "
                    + std::to_string(kMaxProfileBytes) + " bytes are read");
        std::map<std::string, int> sections;
        std::map<std::string, int> formKeys;
        int formLine = 0;
        bool inFirstForm = false;
        for (const ProfileLine& line : listing.lines) {
            using K = ProfileLine::Kind;
            if (line.kind == K::Section) {
                std::string name = asciiLowered(*line.section);
                inFirstForm = false;
                if (auto earlier = sections.find(name); earlier != sections.end()) {
                    bool isForm = name == kFormSection;
                    m_report.add(m_settingsFile, line.number, isForm ? Severity::Warning : Severity::Note,
                        "section [" + *line.section + "] repeats line " + std::to_string(earlier->second)
                            + ": the first one wins" + (isForm ? ", and every setting in this one is ignored" : ""));
                    continue;
                }
                sections[name] = line.number;
                if (name == kFormSection) {
                    inFirstForm = true;
                    formLine = line.number;
                }
                continue;
            }
            if (line.kind == K::Setting && !line.section) {
                m_report.add(m_settingsFile, line.number, Severity::Warning,
                    quoted(line.key) + " comes before any section header, so it belongs to no section: ignored");
                continue;
            }
            if (!inFirstForm)
                continue;
            if (line.kind == K::NotUnderstood) {
                m_report.add(m_settingsFile, line.number, Severity::Warning,
                    "line not understood (no \"=\"): ignored");
                continue;
            }
            if (line.kind != K::Setting)
                continue;
            std::string name = asciiLowered(line.key);
            if (auto earlier = formKeys.find(name); earlier != formKeys.end()) {
                m_report.add(m_settingsFile, line.number, Severity::Warning,
                    quoted(line.key) + " repeats line " + std::to_string(earlier->second)
                        + ": the first one wins, and this value " + quoted(line.value) + " is ignored");
                continue;
            }
            formKeys[name] = line.number;
            m_formLines.push_back(line);
            if (!knownKey(line.key)) {
                std::optional<std::string_view> nearest = nearestKey(line.key);
                m_report.add(m_settingsFile, line.number, Severity::Warning,
                    "unknown key " + quoted(line.key) + ": ignored"
                        + (nearest ? "; did you mean " + quoted(*nearest) + "?" : std::string()));
            }
            if (line.readAsWindows1252)
                m_report.add(m_settingsFile, line.number, Severity::Note,
                    quoted(line.key) + ": the value is not UTF-8 and is read as Windows-1252: " + quoted(line.value));
            if (line.cut)
                m_report.add(m_settingsFile, line.number, Severity::Warning,
                    quoted(line.key) + ": the value is longer than 2047 characters and is cut there");
        }
        if (formLine == 0)
            m_report.add(m_settingsFile, 0, Severity::Warning,
                "no [form] section: every setting takes its default");
        else
            action("Settings: " + m_settingsFile + ", section [form] at line " + std::to_string(formLine));
    }

    void checkSettings()
    {
        std::string path = settingsPath(m_files);
        m_settingsFile = std::string(kSettingsFileName);
        std::optional<std::string> located = locate(path, m_settingsFile, 0, "the settings file");
        std::optional<std::string> bytes;
        if (located)
            bytes = platform::readFileHead(m_files, *located, kMaxProfileBytes + 1);
        if (!bytes) {
            m_report.add(m_settingsFile, 0, Severity::Note,
                located ? "cannot be read: every setting takes its default" : "not found: every setting takes its default");
        } else {
            m_settingsBytes = std::move(*bytes);
            listFile();
        }

        m_useSplash = booleanSetting("UseSplash");
        if (m_useSplash) {
            int32_t effect = integerSetting("Effect", design::kDefaultEffect);
            if (effect < 0 || effect >= static_cast<int32_t>(kEffectNames.size())) {
                m_report.add(m_settingsFile, lineOf("Effect"), Severity::Warning,
                    "Effect " + std::to_string(effect) + " is outside 0 to 8: the splash uses "
                        + std::to_string(design::kDefaultEffect) + " (" + std::string(kEffectNames[design::kDefaultEffect])
                        + ") instead");
                effect = design::kDefaultEffect;
            }
            int32_t delay = integerSetting("DelaySplash", 2000);
            m_splashWidth = integerSetting("Sw", 300);
            m_splashHeight = integerSetting("Sh", 250);
            for (auto [key, side] : { std::pair { "Sw", m_splashWidth }, std::pair { "Sh", m_splashHeight } }) {
                if (side < design::kMinimumSplashSide)
                    m_report.add(m_settingsFile, lineOf(key), Severity::Warning,
                        std::string(key) + " " + std::to_string(side) + " is no usable size: the splash is "
                            + std::to_string(design::kMinimumSplashSide) + " pixel across");
            }
            m_splashWidth = std::max(m_splashWidth, design::kMinimumSplashSide);
            m_splashHeight = std::max(m_splashHeight, design::kMinimumSplashSide);
            action(described("UseSplash") + " -> splash shown, " + sizeText(m_splashWidth, m_splashHeight)
                + ", revealed by effect " + std::to_string(effect) + " (" + std::string(kEffectNames[effect])
                + ") over " + std::to_string(delay) + " ms");
        } else {
            action(described("UseSplash") + " -> no splash");
            for (std::string_view key : { "Effect", "DelaySplash", "Sw", "Sh" })
                unread(key, "UseSplash is on");
        }

        std::optional<std::string> caption = valueOf("Caption");
        action(described("Caption") + " -> title " + quoted(caption.value_or(design::kDefaultCaption)));
        if (caption && caption->empty())
            m_report.add(m_settingsFile, lineOf("Caption"), Severity::Note,
                "Caption is empty: the title bar shows no text (only a missing Caption gives 'QVZ')");

        checkSize();
        checkSkin();

        m_music = booleanSetting("music");
        if (m_music) {
            action(described("music") + " -> background music on; " + described("musicfile"));
        } else {
            action(described("music") + " -> no background music");
            unread("musicfile", "music is on");
        }
    }

    void checkSize()
    {
        std::string size = valueOf("size").value_or("");
        std::string keeps = "the window keeps its designed " + sizeText(design::kMainWindowSize.width, design::kMainWindowSize.height);
        if (size == kFullscreen) {
            action(described("size") + " -> the window is maximised");
            unread("sizeW", "size is Custorm");
            unread("sizeh", "size is Custorm");
            return;
        }
        if (size == kCustomSize) {
            int32_t width = integerSetting("sizeW", kDefaultCustomWidth);
            int32_t height = integerSetting("sizeh", kDefaultCustomHeight);
            action(described("size") + " -> the window is " + sizeText(width, height)
                + " (outer size; the skin's minimum still applies)");
            return;
        }
        action(described("size") + " -> " + keeps);
        int line = lineOf("size");
        if (equalsIgnoringAsciiCase(size, kFullscreen))
            m_report.add(m_settingsFile, line, Severity::Warning,
                "size: " + quoted(size) + " is not 'Fullscreen' (letter case counts): " + keeps);
        else if (equalsIgnoringAsciiCase(size, kCustomSize) || equalsIgnoringAsciiCase(size, "Custom"))
            m_report.add(m_settingsFile, line, Severity::Warning,
                "size: " + quoted(size) + " is not 'Custorm' (spelt so, letter case counts): " + keeps);
        else if (!size.empty())
            m_report.add(m_settingsFile, line, Severity::Warning,
                "size: " + quoted(size) + " is neither 'Fullscreen' nor 'Custorm': " + keeps);
        unread("sizeW", "size is Custorm");
        unread("sizeh", "size is Custorm");
    }

    void checkSkin()
    {
        std::optional<std::string> value = valueOf("scin");
        m_scin = value.value_or(std::string(kDefaultSkinName));
        for (const SkinName& row : kSkinNames) {
            if (m_scin == row.name) {
                action(described("scin") + " -> skin " + std::string(row.name)
                    + (row.style == UIStyle::FromThemeFile ? " (theme read from scin.sui)" : ""));
                return;
            }
        }
        action(described("scin") + " -> skin DeepBlue (the design's)");
        int line = lineOf("scin");
        if (!value) {
            m_report.add(m_settingsFile, line, Severity::Note,
                "scin is absent: its default 'MacOs' matches no skin name ('MacOS' is one), so the skin is DeepBlue");
            return;
        }
        for (const SkinName& row : kSkinNames) {
            if (equalsIgnoringAsciiCase(m_scin, row.name)) {
                m_report.add(m_settingsFile, line, Severity::Warning,
                    "scin: " + quoted(m_scin) + " is not " + quoted(row.name)
                        + " (letter case counts): the skin stays DeepBlue");
                return;
            }
        }
        m_report.add(m_settingsFile, line, Severity::Warning,
            "scin: " + quoted(m_scin)
                + " is no skin name (MacOS, DeepBlue, BlueGlass, Protein, WinXP, FromThemeFile): the skin stays DeepBlue");
    }

    // --- the splash picture

    void checkSplash()
    {
        std::string spelt = m_folder + std::string(kSplashPictureFileName);
        std::string file(kSplashPictureFileName);
        std::string path = locate(spelt, file, 0, "the splash picture").value_or(spelt);
        std::string reason;
        std::unique_ptr<platform::InputFile> input = m_files.openFile(path, reason);
        if (!input) {
            m_report.add(file, 0, Severity::Error,
                "the launcher shows the error box \"" + errorBoxText("Cannot open file \"" + spelt + "\". " + reason)
                    + "\" and then its built-in picture");
            return;
        }
        platform::Picture picture;
        try {
            checkJpeg(*input);
            // One pixel more than the window tells a picture that is clipped
            // from one that fits exactly, without decoding what is never shown.
            input = m_files.openFile(path, reason);
            if (input)
                picture = decodeJpeg(*input, m_splashWidth + 1, m_splashHeight + 1);
        } catch (const JpegError& error) {
            m_report.add(file, 0, Severity::Error,
                "the launcher shows the error box \"" + errorBoxText(error.what()) + "\" and then its built-in picture");
            return;
        }
        std::string window = "the " + sizeText(m_splashWidth, m_splashHeight) + " splash (Sw \u00d7 Sh)";
        if (picture.width > m_splashWidth || picture.height > m_splashHeight)
            m_report.add(file, 0, Severity::Warning,
                "the picture is larger than " + window + ": it is clipped at the "
                    + (picture.width > m_splashWidth ? (picture.height > m_splashHeight ? "right and bottom" : "right")
                                                     : "bottom"));
        if (picture.width < m_splashWidth || picture.height < m_splashHeight)
            m_report.add(file, 0, Severity::Warning,
                "the picture (" + sizeText(picture.width, picture.height) + ") is smaller than " + window
                    + ": the rest shows the button-face colour");
        action("Splash picture: " + relative(path) + ", a JPEG the launcher can show");
    }

    // --- the theme file

    void checkTheme()
    {
        std::string spelt = m_folder + std::string(design::kThemeFileName);
        std::string file(design::kThemeFileName);
        std::optional<std::string> path = locate(spelt, file, 0, "the theme file");
        std::optional<std::string> bytes;
        if (path)
            bytes = platform::readFileHead(m_files, *path, kMaxThemeFileBytes);
        if (!bytes) {
            m_report.add(file, 0, Severity::Warning,
                "scin is FromThemeFile, but the theme file cannot be read: the frame shows the plain FromThemeFile look");
            return;
        }
        for (const ThemeLineNotUnderstood& line : themeLinesNotUnderstood(*bytes, m_folder))
            m_report.add(file, line.number, Severity::Warning,
                "line not understood (" + line.reason + "): " + quoted(line.text) + " is ignored");
        action("Theme: " + relative(*path));
    }

    // --- the music file

    void checkMusic()
    {
        std::string value = valueOf("musicfile").value_or("");
        int line = lineOf("musicfile");
        if (value.empty()) {
            m_report.add(m_settingsFile, line, Severity::Warning, "music is on but musicfile is empty: no music plays");
            return;
        }
        if (value.front() == '/' || value.front() == '\\' || isDriveLetterPath(value)) {
            m_report.add(m_settingsFile, line, Severity::Error,
                "musicfile: " + quoted(value) + " is an absolute path; it is joined to the menu folder and names no file: no music plays");
            return;
        }
        std::string spelt = music::musicFilePath(m_folder, value);
        std::optional<std::string> path = locate(spelt, m_settingsFile, line, "the music file");
        if (!path) {
            m_report.add(m_settingsFile, line, Severity::Error,
                "musicfile: " + quoted(relative(spelt)) + " is not there: no music plays, and the launcher says nothing");
            return;
        }
        std::string head = platform::readFileHead(m_files, *path, 16).value_or("");
        std::string name = relative(*path);
        // The framework is asked before the format is judged, so that a file
        // it cannot play gets one warning in its words, not a guess as well.
        std::optional<MusicInfo> played = m_musicProbe ? m_musicProbe->probe(music::trackFor(m_files, *path)) : std::nullopt;
        std::string length = played && played->lengthMilliseconds ? ", " + trackLength(*played->lengthMilliseconds) : "";
        bool soundFontMissing = false;
        if (head.starts_with("ID3") || (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF
                                           && (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0)) {
            uint64_t offset = music::mp3FirstFrameOffset(head);
            std::string frame = platform::readFileRange(m_files, *path, offset, music::kLameHeaderReach).value_or("");
            if (music::mp3RealSamples(frame)) {
                action("Music: " + name + ", MP3 with a LAME header" + length + ": loops without a gap");
            } else {
                action("Music: " + name + ", MP3 without a LAME header" + length);
                m_report.add(m_settingsFile, line, Severity::Warning,
                    "musicfile: " + quoted(name)
                        + " is an MP3 without a LAME header, so its encoder padding leaves a short gap at every loop (Ogg Vorbis, FLAC or WAV loop without one)");
            }
        } else if (head.starts_with("OggS")) {
            action("Music: " + name + ", Ogg" + length + ": loops without a gap");
        } else if (head.starts_with("fLaC")) {
            action("Music: " + name + ", FLAC" + length + ": loops without a gap");
        } else if (head.starts_with("RIFF") && head.substr(8, 4) == "WAVE") {
            action("Music: " + name + ", WAV" + length + ": loops without a gap");
        } else if (head.starts_with("MThd")) {
            action("Music: " + name + ", MIDI" + length + ", played with a General MIDI sound font");
            soundFontMissing = !checkSoundFont(line);
        } else if (played && played->error.empty()) {
            action("Music: " + name + ", a format GStreamer plays here" + length + "; whether it loops without a gap is not known");
        } else if (!played) {
            m_report.add(m_settingsFile, line, Severity::Warning,
                "musicfile: the format of " + quoted(name)
                    + " is not recognised from its first bytes; if it cannot be played the launcher shows an error box at start");
        }
        if (!m_musicProbe)
            return;
        if (!played) {
            m_report.add(m_settingsFile, line, Severity::Note,
                "musicfile: GStreamer is not installed on this machine, so whether it plays " + quoted(name)
                    + " was not tried; the launcher says so in an error box at start");
        } else if (!played->error.empty() && !soundFontMissing) {
            // Without a sound font the synthesiser's own failure says less
            // than the warning about the font already given.
            m_report.add(m_settingsFile, line, Severity::Warning,
                "musicfile: GStreamer on this machine cannot play " + quoted(name) + ": \"" + played->error
                    + "\"; the launcher shows this in an error box at start");
        }
    }

    // "2:31", or "1:02:05" for an hour or more, rounded to the second.
    static std::string trackLength(int64_t milliseconds)
    {
        if (milliseconds < 500)
            return "under a second";
        int64_t seconds = (milliseconds + 500) / 1000;
        char text[32];
        if (seconds >= 3600)
            std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
        else
            std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
        return text;
    }

    // False, with a warning, when the machine has no sound font.
    bool checkSoundFont(int line)
    {
        // The MIDI player loads the first sound font it finds in these folders.
        for (std::string folder : { "/usr/share/sounds/sf3", "/usr/share/sounds/sf2" }) {
            if (auto names = m_files.listFolder(folder); names && !names->empty())
                return true;
        }
        m_report.add(m_settingsFile, line, Severity::Warning,
            "MIDI music needs a General MIDI sound font, and this machine has none in /usr/share/sounds/sf3 or sf2 (package timgm6mb-soundfont): no music plays here");
        return false;
    }

    // --- pages and links

    void checkPages()
    {
        std::string start = m_folder + std::string(kStartPage);
        std::optional<std::string> startPath = locate(start, std::string(kStartPage), 0, "the start page");
        if (!startPath) {
            m_report.add(std::string(kStartPage), 0, Severity::Error,
                "the start page is not there: the window shows an error page");
            return;
        }
        std::deque<std::string> queue { *startPath };
        std::set<std::string> seen { *startPath };
        while (!queue.empty()) {
            std::string page = queue.front();
            queue.pop_front();
            checkPage(page, queue, seen);
        }
        action("Pages: " + std::to_string(m_report.pages) + " reachable from " + std::string(kStartPage) + ", with "
            + std::to_string(m_report.links) + (m_report.links == 1 ? " link" : " links"));
    }

    void checkPage(const std::string& page, std::deque<std::string>& queue, std::set<std::string>& seen)
    {
        std::optional<std::string> html = platform::readFileHead(m_files, page, kMaxPageBytes);
        std::string file = relative(page);
        if (!html) {
            m_report.add(file, 0, Severity::Error, "the page cannot be read");
            return;
        }
        ++m_report.pages;
        action("Page " + file + ":");
        std::string pageFolder = page.substr(0, page.rfind('/') + 1);
        for (const PageLink& link : extractLinks(*html)) {
            ++m_report.links;
            if (auto next = checkLink(link, file, pageFolder, page); next && seen.insert(*next).second)
                queue.push_back(*next);
        }
    }

    // Checks one link; gives the page it leads to when the view shows one.
    std::optional<std::string> checkLink(const PageLink& link, const std::string& file, const std::string& pageFolder,
        const std::string& page)
    {
        const std::string& target = link.target;
        auto say = [&](std::string what) { action("  " + file + ":" + std::to_string(link.line) + ": " + target + " -> " + what); };
        auto warn = [&](Severity severity, std::string text) {
            m_report.add(file, link.line, severity, quoted(target) + ": " + std::move(text));
        };
        if (target.empty() || target.front() == '#') {
            say("stays on the page");
            return std::nullopt;
        }
        std::string scheme = schemeOf(target);
        if (scheme == "javascript") {
            say("runs a script in the page");
            return std::nullopt;
        }
        auto authorMachine = [&] {
            warn(Severity::Error, "an absolute path into the machine the menu was made on: it is not there on any other machine");
            say("nothing (a path on the author's machine)");
            return std::nullopt;
        };
        if (isDriveLetterPath(target))
            return authorMachine();
        std::string address;
        std::string path;
        if (!scheme.empty() && scheme != "file") {
            address = target;
        } else {
            std::string reference = scheme == "file" ? target.substr(5) : target;
            // The view reads "\" as "/" in a local address, as browsers do.
            std::replace(reference.begin(), reference.end(), '\\', '/');
            if (scheme == "file" && reference.starts_with("//"))
                reference = reference.substr(reference.find('/', 2) == std::string::npos ? 2 : reference.find('/', 2));
            size_t suffixAt = reference.find_first_of("?#");
            std::string suffix = suffixAt == std::string::npos ? "" : reference.substr(suffixAt);
            std::string decoded = percentDecoded(reference.substr(0, suffixAt));
            // "file:///C:/menu/x.pdf" and "/home/author/menu/x.pdf".
            if (decoded.starts_with('/') && (isAuthorMachinePath(decoded) || isDriveLetterPath(decoded.substr(1))))
                return authorMachine();
            path = normalisedPath(decoded.starts_with('/') ? decoded : pageFolder + decoded);
            address = fileUri(path) + suffix;
        }

        platform::Navigation navigation { address, fileUri(page), 1, platform::NavigationCause::Page };
        LinkDecision decision = decideLink(navigation, m_folder);
        std::string extension = linkExtension(address);
        bool local = !path.empty();

        std::optional<std::string> found;
        if (local) {
            if (!isInsideFolder(address, m_folder))
                warn(Severity::Warning, "leads outside the menu folder, which a disc or stick does not carry");
            found = locate(path, file, link.line, "the target");
            if (!found) {
                warn(Severity::Error, "the target " + quoted(relative(path)) + " is not there");
            }
        }

        if (!link.navigates) {
            say(found || !local ? "loaded by the page" : "missing");
            return std::nullopt;
        }

        if (extension == kMusicLinkExtension && m_music)
            m_report.add(file, link.line, Severity::Note,
                quoted(target) + ": an .mp3 link stops the background music for good");

        switch (decision) {
        case LinkDecision::ShowInView:
            say("shown in the view");
            if (local && found)
                return *found;
            return std::nullopt;
        case LinkDecision::Refuse:
            say("refused");
            return std::nullopt;
        case LinkDecision::OpenWithShell:
        case LinkDecision::OpenWithShellWhenRateAllows:
        case LinkDecision::OpenWithShellOncePerGesture:
            break;
        }
        if (equalsIgnoringAsciiCase(extension.substr(0, std::min<size_t>(extension.size(), 4)), kPageExtension) && local)
            warn(Severity::Warning, "its extension " + quoted(extension)
                    + " is not exactly '.htm', so the page is handed to the desktop's web browser instead of shown in the menu");
        if (local && !found) {
            say("handed to the desktop, which finds nothing");
            return std::nullopt;
        }
        std::string handed = local ? fileUri(*found) + address.substr(fileUri(path).size()) : address;
        RecordingShell shell;
        try {
            handToDesktop(shell, m_files, handed, m_folder);
        } catch (const std::exception& error) {
            // What the launcher would show in its error box (a medium that
            // lets no program run).
            say("nothing runs");
            warn(Severity::Error, error.what());
            return std::nullopt;
        }
        if (!shell.started.empty()) {
            if (shell.started.size() == 1) {
                say("run as a program");
                m_report.add(file, link.line, Severity::Note,
                    quoted(target) + ": runs through its execute bit; where a medium keeps none (a FAT stick, a plain ISO 9660 disc) the launcher starts it through "
                        + "its interpreter or the dynamic loader");
            } else {
                say("run as a program, through " + shell.started.front());
            }
            return std::nullopt;
        }
        if (local) {
            std::string head = platform::readFileHead(m_files, *found, 4).value_or("");
            if (head.starts_with("#!") || head.starts_with("\x7f" "ELF"))
                warn(Severity::Warning, "a program outside the menu folder without its execute bit: the desktop opens it as a document instead of running it");
        }
        std::string description = m_desktop ? m_desktop->describeOpening(local ? *found : address) : std::string();
        say("handed to the desktop" + (description.empty() ? std::string() : " (" + description + ")"));
        return std::nullopt;
    }

    platform::FileSystem& m_files;
    DesktopInfo* m_desktop;
    MusicProbe* m_musicProbe;
    std::string m_folder;
    Report m_report;

    std::string m_settingsFile;
    std::string m_settingsBytes;
    // The settings of the first [form] section, the first of each key.
    std::vector<ProfileLine> m_formLines;
    bool m_useSplash = false;
    int32_t m_splashWidth = 300;
    int32_t m_splashHeight = 250;
    std::string m_scin;
    bool m_music = false;
};

}

Report checkMenu(platform::FileSystem& files, DesktopInfo* desktop, MusicProbe* musicProbe)
{
    return MenuChecker(files, desktop, musicProbe).run();
}

}
