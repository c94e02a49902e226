/*
 * Turns autorun.inf values into the launcher's decisions. The readSetting overloads read a [form]
 * key, and readAutorunSetting an [autorun] key, by its kind and default. The other functions take
 * values already read and map them to a window size, a skin, a splash effect and duration, a music
 * path, a music-link test and an icon reference. None keeps state.
 */
#include "settings/MenuFolder.h"

#include "settings/LinkText.h"
#include "settings/SettingsText.h"

#include <algorithm>

namespace qvz {

bool readSetting(const SettingsReader& settings, const BooleanKey& key)
{
    return settings.readBool(kFormSection, key.name, key.defaultValue);
}

int32_t readSetting(const SettingsReader& settings, const IntegerKey& key)
{
    return settings.readInteger(kFormSection, key.name, key.defaultValue);
}

std::string readSetting(const SettingsReader& settings, const StringKey& key)
{
    return settings.readString(kFormSection, key.name, key.defaultValue);
}

std::string readAutorunSetting(const SettingsReader& settings, const StringKey& key)
{
    return settings.readString(kAutorunSection, key.name, key.defaultValue);
}

WindowSize sizeFor(std::string_view size)
{
    // Any other text, including "" and "fullscreen", keeps the designed size.
    if (size == kFullscreen)
        return WindowSize::Maximised;
    if (size == kCustomSize)
        return WindowSize::Custom;
    return WindowSize::Designed;
}

std::optional<UIStyle> skinFor(std::string_view scin)
{
    for (const SkinName& row : kSkinNames) {
        if (scin == row.name)
            return row.style;
    }
    return std::nullopt;
}

int effectIndexFor(int32_t setting)
{
    // kEffects has nine entries, so 0 to 8 stand as given, while -1 or 9 give kDefaultEffect,
    // which effectAt then indexes.
    return setting >= 0 && setting < static_cast<int32_t>(kEffects.size()) ? setting : kDefaultEffect;
}

platform::RevealEffect effectAt(int32_t setting)
{
    return kEffects[effectIndexFor(setting)].effect;
}

int32_t revealMillisecondsFor(int32_t delaySplash)
{
    // 90000 gives 60000, and -5 comes back unchanged.
    return delaySplash > kMaxRevealMilliseconds ? kMaxRevealMilliseconds : delaySplash;
}

std::string musicFilePath(std::string_view launchFolder, std::string_view musicFile)
{
    std::string path(launchFolder);
    // Only separators change: "sound\intro.mp3" under "/media/disc/" gives
    // "/media/disc/sound/intro.mp3", with letter case and ".." kept as written.
    for (char c : musicFile)
        path += c == '\\' ? '/' : c;
    return path;
}

bool isMusicLink(std::string_view linkText)
{
    // The comparison is exact, so "song.MP3" and "song.mp3?t=1" are not music links.
    return linkExtension(linkText) == kMusicLinkExtension;
}

IconReference iconReferenceFor(std::string_view launchFolder, std::string_view value)
{
    constexpr std::string_view kBlanks = " \t";
    IconReference reference;
    std::string_view file = value;
    // Only a number after the last "," makes it an icon number: "a,b.ico"
    // is a file's name.
    if (size_t comma = file.rfind(','); comma != std::string_view::npos) {
        std::string_view number = settings::withoutBlanks(file.substr(comma + 1), kBlanks);
        if (number.starts_with('-'))
            number.remove_prefix(1);
        // "x.ico,-3" gives the file "x.ico", but "x.ico,-" has no digits and stays whole as the
        // file's name.
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos)
            file = file.substr(0, comma);
    }
    file = settings::withoutBlanks(file, kBlanks);
    reference.file = std::string(file);
    if (file.empty())
        return reference;
    // A ":" as the second character is a drive letter, as in "C:\x.ico".
    if (file.size() >= 2 && file[1] == ':') {
        reference.kind = IconReference::Kind::OutsideFolder;
        return reference;
    }
    static constexpr std::array<std::string_view, 6> kProgramExtensions { ".exe", ".dll", ".icl", ".cpl", ".scr",
        ".ocx" };
    for (std::string_view extension : kProgramExtensions) {
        // The name must be longer than the extension, so ".exe" alone is not a program, and letter
        // case is ignored, so "SETUP.EXE" matches.
        if (file.size() > extension.size() && equalsIgnoringAsciiCase(file.substr(file.size() - extension.size()), extension)) {
            reference.kind = IconReference::Kind::ProgramResource;
            return reference;
        }
    }
    std::string relative;
    for (char c : file)
        relative += c == '\\' ? '/' : c;
    // A leading "\" starts at the launch folder, so "\icons\a.ico" becomes "icons/a.ico".
    relative.erase(0, relative.find_first_not_of('/'));
    for (size_t start = 0; start <= relative.size();) {
        size_t end = std::min(relative.find('/', start), relative.size());
        // Any ".." segment counts as leaving the folder, "icons/../a.ico" included.
        if (relative.compare(start, end - start, "..") == 0) {
            reference.kind = IconReference::Kind::OutsideFolder;
            return reference;
        }
        start = end + 1;
    }
    // A value made only of separators, such as "\", leaves nothing and is None, yet the path is
    // still set to the launch folder.
    reference.kind = relative.empty() ? IconReference::Kind::None : IconReference::Kind::File;
    reference.path = std::string(launchFolder) + relative;
    return reference;
}

}
