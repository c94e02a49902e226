#include "mainwindow/ThemeFile.h"

#include "platform/PictureBounds.h"
#include "settings/SettingsText.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace qvz {

namespace {

using platform::ButtonShape;
using platform::ButtonState;
using platform::ButtonSymbols;
using platform::Colour;
using platform::FrameLook;
using platform::FramePictures;
using platform::TitleButton;
using platform::TitleFinish;

// Limits that keep a mistyped number from making the frame unusable.
constexpr int kMaxBorderWidth = 8;
constexpr int kMaxCornerRadius = 16;
constexpr int kMinCaptionHeight = 6;
constexpr int kMaxCaptionHeight = 28;
constexpr int kMaxWindowSide = 16384;
constexpr size_t kMaxTextValue = 255;

// Blanks of the theme format, a form feed among them.
constexpr std::string_view kBlanks = " \t\v\f";

std::string_view trimmed(std::string_view text)
{
    return settings::withoutBlanks(text, kBlanks);
}

std::optional<int> parseNumber(std::string_view text, int lowest, int highest)
{
    text = trimmed(text);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    if (value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// A word a key with a fixed set of values accepts, in lower case, and its value.
template<typename Value>
using Word = std::pair<std::string_view, Value>;

constexpr Word<bool> kSwitches[] {
    { "yes", true }, { "true", true }, { "on", true }, { "1", true },
    { "no", false }, { "false", false }, { "off", false }, { "0", false },
};

constexpr Word<TitleFinish> kFinishes[] {
    { "flat", TitleFinish::Flat },
    { "gradient", TitleFinish::Gradient },
    { "brushed", TitleFinish::Brushed },
    { "glossy", TitleFinish::Glossy },
    { "organic", TitleFinish::Organic },
};

constexpr Word<ButtonShape> kShapes[] {
    { "square", ButtonShape::Square },
    { "rounded", ButtonShape::Rounded },
    { "round", ButtonShape::Round },
};

constexpr Word<ButtonSymbols> kSymbols[] {
    { "windows", ButtonSymbols::Windows },
    { "traffic-light", ButtonSymbols::TrafficLight },
};

// One of the words of `words`, in any letter case.
template<const auto& words>
auto oneOf(std::string_view text) -> std::optional<std::remove_cvref_t<decltype(words[0].second)>>
{
    std::string word = asciiLowered(trimmed(text));
    for (const auto& [spelling, value] : words) {
        if (word == spelling)
            return value;
    }
    return std::nullopt;
}

template<int lowest, int highest>
std::optional<int> numberWithin(std::string_view text)
{
    return parseNumber(text, lowest, highest);
}

// "640 x 400", "640x400" or "640, 400".
std::optional<MinimumSize> parseSize(std::string_view text)
{
    std::string value = asciiLowered(text);
    size_t separator = value.find_first_of("x,");
    if (separator == std::string::npos)
        return std::nullopt;
    auto width = parseNumber(std::string_view(value).substr(0, separator), 1, kMaxWindowSide);
    auto height = parseNumber(std::string_view(value).substr(separator + 1), 1, kMaxWindowSide);
    if (!width || !height)
        return std::nullopt;
    return MinimumSize { *width, *height };
}

// Text that goes to the font machinery: printable, not too long.
std::optional<std::string> parseText(std::string_view text)
{
    if (text.empty() || text.size() > kMaxTextValue)
        return std::nullopt;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
    }
    return std::string(text);
}

// A picture named relative to the launch folder. Windows authors write "\",
// which becomes "/"; a name that tries to leave the folder or is absolute is
// refused, so a theme on a disc cannot point at files elsewhere.
std::optional<std::string> parsePicture(std::string_view text, std::string_view launchFolder)
{
    auto name = parseText(text);
    if (!name)
        return std::nullopt;
    for (char& c : *name) {
        if (c == '\\')
            c = '/';
    }
    if (name->front() == '/' || name->find(':') != std::string::npos)
        return std::nullopt;
    size_t start = 0;
    while (start <= name->size()) {
        size_t end = name->find('/', start);
        if (end == std::string::npos)
            end = name->size();
        std::string_view part = std::string_view(*name).substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        start = end + 1;
    }
    return std::string(launchFolder) + *name;
}

// The file of a picture at twice the resolution: "name@2x.png" beside
// "name.png"; a name without an extension gets "@2x" at its end.
std::string picture2xName(const std::string& path)
{
    if (path.empty())
        return {};
    size_t folderEnd = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (folderEnd != std::string::npos && dot < folderEnd))
        dot = path.size();
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

struct ThemeReader {
    Theme theme;
    std::string_view launchFolder;
    // Whether the file gave these colours; those it leaves out follow others.
    bool closeGiven = false;
    bool maximizeGiven = false;
    bool minimizeGiven = false;
    bool titleBottomGiven = false;

    enum class Outcome { Used, UnknownKey, UnreadableValue };
    Outcome apply(std::string key, std::string_view value);
    void finish();
};

// Reads a value with `parse` into the look's `field`; a value that cannot be
// read leaves the field as it was. `given`, when named, records that it was
// read.
template<auto field, auto parse, bool ThemeReader::*given = nullptr>
bool setLook(ThemeReader& reader, std::string_view value)
{
    auto parsed = parse(value);
    if (!parsed)
        return false;
    reader.theme.look.*field = *parsed;
    if constexpr (given != nullptr)
        reader.*given = true;
    return true;
}

template<std::string FramePictures::*field>
bool setTitlePicture(ThemeReader& reader, std::string_view value)
{
    auto path = parsePicture(value, reader.launchFolder);
    if (path)
        reader.theme.look.pictures.*field = *path;
    return path.has_value();
}

bool setMinimumSize(ThemeReader& reader, std::string_view value)
{
    auto size = parseSize(value);
    if (size)
        reader.theme.minimum = *size;
    return size.has_value();
}

struct ThemeKey {
    std::string_view name;
    bool (*set)(ThemeReader&, std::string_view value);
};

// Every key of the theme file but the title buttons' pictures, with how its
// value is read and where it goes.
constexpr ThemeKey kThemeKeys[] {
    { "border", setLook<&FrameLook::border, parseColour> },
    { "border-width", setLook<&FrameLook::borderWidth, numberWithin<0, kMaxBorderWidth>> },
    { "face", setLook<&FrameLook::face, parseColour> },
    { "title-top", setLook<&FrameLook::titleTop, parseColour> },
    { "title-bottom", setLook<&FrameLook::titleBottom, parseColour, &ThemeReader::titleBottomGiven> },
    { "title-finish", setLook<&FrameLook::titleFinish, oneOf<kFinishes>> },
    { "corner-radius", setLook<&FrameLook::cornerRadius, numberWithin<0, kMaxCornerRadius>> },
    { "caption-font", setLook<&FrameLook::captionFont, parseText> },
    { "caption-size", setLook<&FrameLook::captionPixelHeight, numberWithin<kMinCaptionHeight, kMaxCaptionHeight>> },
    { "caption-bold", setLook<&FrameLook::captionBold, oneOf<kSwitches>> },
    { "caption-colour", setLook<&FrameLook::captionColour, parseColour> },
    { "button-shape", setLook<&FrameLook::buttonShape, oneOf<kShapes>> },
    { "button-face", setLook<&FrameLook::buttonFace, parseColour> },
    { "button-symbol", setLook<&FrameLook::buttonSymbol, parseColour> },
    { "button-symbols", setLook<&FrameLook::buttonSymbols, oneOf<kSymbols>> },
    { "close-face", setLook<&FrameLook::closeFace, parseColour, &ThemeReader::closeGiven> },
    { "maximize-face", setLook<&FrameLook::maximizeFace, parseColour, &ThemeReader::maximizeGiven> },
    { "minimize-face", setLook<&FrameLook::minimizeFace, parseColour, &ThemeReader::minimizeGiven> },
    { "status-face", setLook<&FrameLook::statusFace, parseColour> },
    { "status-line", setLook<&FrameLook::statusLine, parseColour> },
    { "minimum-size", setMinimumSize },
    { "title-left", setTitlePicture<&FramePictures::left> },
    { "title-middle", setTitlePicture<&FramePictures::middle> },
    { "title-right", setTitlePicture<&FramePictures::right> },
};

// "<button>-<state>", such as "close-hover": the picture of one title button
// in one state. Nothing when the key names no button and state; false when
// the picture name cannot be used.
std::optional<bool> setButtonPicture(ThemeReader& reader, std::string_view key, std::string_view value)
{
    static constexpr std::pair<std::string_view, TitleButton> kButtons[] {
        { "control-box-", TitleButton::ControlBox },
        { "close-", TitleButton::Close },
        { "maximize-", TitleButton::Maximize },
        { "minimize-", TitleButton::Minimize },
    };
    static constexpr std::pair<std::string_view, ButtonState> kStates[] {
        { "normal", ButtonState::Normal },
        { "hover", ButtonState::Hover },
        { "pressed", ButtonState::Pressed },
    };
    for (auto [prefix, button] : kButtons) {
        if (!key.starts_with(prefix))
            continue;
        for (auto [suffix, state] : kStates) {
            if (key.substr(prefix.size()) == suffix) {
                auto path = parsePicture(value, reader.launchFolder);
                if (path)
                    reader.theme.look.pictures.buttons[static_cast<size_t>(button)][static_cast<size_t>(state)] = *path;
                return path.has_value();
            }
        }
    }
    return std::nullopt;
}

ThemeReader::Outcome ThemeReader::apply(std::string key, std::string_view value)
{
    // Both spellings of "colour" are welcome.
    if (size_t at = key.find("color"); at != std::string::npos)
        key.replace(at, 5, "colour");
    for (const ThemeKey& known : kThemeKeys) {
        if (key == known.name)
            return known.set(*this, value) ? Outcome::Used : Outcome::UnreadableValue;
    }
    std::optional<bool> picture = setButtonPicture(*this, key, value);
    if (!picture)
        return Outcome::UnknownKey;
    return *picture ? Outcome::Used : Outcome::UnreadableValue;
}

// Colours the file leaves out follow the ones it gives, so a theme that
// sets only "button-face" gets matching close, maximise and minimise
// buttons, and one that sets only "title-top" a flat bar of that colour. The
// status strip's colours do not follow the frame's: those the file leaves out
// stay DeepBlue's.
void ThemeReader::finish()
{
    auto& look = theme.look;
    auto& pictures = look.pictures;
    pictures.left2x = picture2xName(pictures.left);
    pictures.middle2x = picture2xName(pictures.middle);
    pictures.right2x = picture2xName(pictures.right);
    for (size_t button = 0; button < pictures.buttons.size(); ++button) {
        for (size_t state = 0; state < pictures.buttons[button].size(); ++state)
            pictures.buttons2x[button][state] = picture2xName(pictures.buttons[button][state]);
    }
    if (!titleBottomGiven)
        look.titleBottom = look.titleTop;
    if (!closeGiven)
        look.closeFace = look.buttonFace;
    if (!maximizeGiven)
        look.maximizeFace = look.buttonFace;
    if (!minimizeGiven)
        look.minimizeFace = look.buttonFace;
}

}

std::optional<Colour> parseColour(std::string_view text)
{
    text = trimmed(text);
    if (text.starts_with('#')) {
        std::string_view digits = text.substr(1);
        if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8)
            return std::nullopt;
        std::vector<int> values;
        for (char c : digits) {
            std::optional<int> value = settings::hexDigitValue(c);
            if (!value)
                return std::nullopt;
            values.push_back(*value);
        }
        auto channel = [&](size_t index) {
            if (digits.size() == 3)
                return static_cast<uint8_t>(values[index] * 17);
            return static_cast<uint8_t>(values[2 * index] * 16 + values[2 * index + 1]);
        };
        Colour colour { channel(0), channel(1), channel(2), 255 };
        if (digits.size() == 8)
            colour.alpha = channel(3);
        return colour;
    }
    int channels[3];
    for (int index = 0; index < 3; ++index) {
        size_t comma = text.find(',');
        if ((comma == std::string_view::npos) != (index == 2))
            return std::nullopt;
        auto value = parseNumber(text.substr(0, comma), 0, 255);
        if (!value)
            return std::nullopt;
        channels[index] = *value;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return Colour { static_cast<uint8_t>(channels[0]), static_cast<uint8_t>(channels[1]),
        static_cast<uint8_t>(channels[2]), 255 };
}

// Reads every line into a theme; each line that is neither blank, a comment
// nor a setting that could be used goes to `notUnderstood` when it is given.
// Lines are numbered as an editor numbers them: a CR LF pair ends one line.
Theme parseThemeFile(std::string_view fileBytes, std::string_view launchFolder,
    std::vector<ThemeLineNotUnderstood>* notUnderstood)
{
    ThemeReader reader { { builtInLook(UIStyle::FromThemeFile), minimumSize(UIStyle::FromThemeFile) }, launchFolder };
    if (fileBytes.starts_with(settings::kByteOrderMark))
        fileBytes.remove_prefix(settings::kByteOrderMark.size());
    int number = 0;
    while (!fileBytes.empty()) {
        size_t end = 0;
        while (end < fileBytes.size() && !settings::isLineEnd(fileBytes[end]))
            ++end;
        std::string_view line = trimmed(fileBytes.substr(0, end));
        size_t next = end < fileBytes.size() ? end + 1 : end;
        if (end < fileBytes.size() && fileBytes[end] == '\r' && next < fileBytes.size() && fileBytes[next] == '\n')
            ++next;
        fileBytes.remove_prefix(next);
        ++number;
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[')
            continue;
        auto setting = settings::splitNameAndValue(line, kBlanks);
        std::string reason = "no \"=\" in the line";
        if (setting) {
            ThemeReader::Outcome outcome = reader.apply(asciiLowered(setting->name), setting->value);
            if (outcome == ThemeReader::Outcome::Used)
                continue;
            reason = outcome == ThemeReader::Outcome::UnknownKey ? "unknown key" : "a value that cannot be read";
        }
        if (notUnderstood)
            notUnderstood->push_back({ number, std::string(line), std::move(reason) });
    }
    reader.finish();
    return reader.theme;
}

namespace {

// Why the picture at `path` cannot be read within the bounds, or nothing when
// it can. A missing file gives an empty reason: the painter draws that part
// from the colours, and an absent sharper file is no fault.
std::optional<std::string> pictureRefusal(platform::FileSystem& fileSystem, const std::string& path)
{
    std::string reason;
    std::unique_ptr<platform::InputFile> file = fileSystem.openFile(path, reason);
    if (!file)
        return reason == std::strerror(ENOENT) ? std::string() : reason;
    // One byte past the bound, read without reading what comes before it.
    char beyond = 0;
    if (file->seek(platform::kMaxFramePictureBytes) && file->read(&beyond, 1).value_or(0) > 0)
        return "larger than " + std::to_string(platform::kMaxFramePictureBytes >> 20) + " MiB";
    return std::nullopt;
}

// Leaves out of the look every picture that cannot be read within the
// bounds, checking each file once however many parts name it.
void leaveOutUnreadablePictures(platform::FileSystem& fileSystem, platform::FramePictures& pictures,
    std::vector<ThemePictureRefused>* refused)
{
    std::map<std::string, bool> readable;
    auto check = [&](std::string& path) {
        if (path.empty())
            return;
        auto [known, added] = readable.try_emplace(path, true);
        if (added) {
            std::optional<std::string> reason = pictureRefusal(fileSystem, path);
            known->second = !reason;
            if (reason && !reason->empty() && refused)
                refused->push_back({ path, *reason });
        }
        if (!known->second)
            path.clear();
    };
    for (std::string* path : { &pictures.left, &pictures.middle, &pictures.right, &pictures.left2x, &pictures.middle2x,
             &pictures.right2x })
        check(*path);
    for (auto* buttons : { &pictures.buttons, &pictures.buttons2x }) {
        for (auto& states : *buttons) {
            for (std::string& path : states)
                check(path);
        }
    }
}

}

std::optional<Theme> readThemeFile(platform::FileSystem& fileSystem, const std::string& path, std::string_view launchFolder,
    std::vector<ThemeLineNotUnderstood>* notUnderstood, std::vector<ThemePictureRefused>* refused)
{
    // One byte beyond the limit tells a file of exactly the limit from a
    // longer one, whose last line may be cut anywhere.
    std::optional<std::string> bytes = platform::readFileHead(fileSystem, path, kMaxThemeFileBytes + 1);
    if (!bytes)
        return std::nullopt;
    std::string_view text = *bytes;
    if (text.size() > kMaxThemeFileBytes) {
        text = text.substr(0, kMaxThemeFileBytes);
        size_t lastLineEnd = text.find_last_of("\r\n");
        text = text.substr(0, lastLineEnd == std::string_view::npos ? 0 : lastLineEnd);
    }
    Theme theme = parseThemeFile(text, launchFolder, notUnderstood);
    leaveOutUnreadablePictures(fileSystem, theme.look.pictures, refused);
    return theme;
}

}
