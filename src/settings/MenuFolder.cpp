#include "settings/MenuFolder.h"

#include "settings/LinkText.h"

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

WindowSize sizeFor(std::string_view size)
{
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
    return setting >= 0 && setting < static_cast<int32_t>(kEffects.size()) ? setting : kDefaultEffect;
}

platform::RevealEffect effectAt(int32_t setting)
{
    return kEffects[effectIndexFor(setting)].effect;
}

int32_t revealMillisecondsFor(int32_t delaySplash)
{
    return delaySplash > kMaxRevealMilliseconds ? kMaxRevealMilliseconds : delaySplash;
}

std::string musicFilePath(std::string_view launchFolder, std::string_view musicFile)
{
    std::string path(launchFolder);
    for (char c : musicFile)
        path += c == '\\' ? '/' : c;
    return path;
}

bool isMusicLink(std::string_view linkText)
{
    return linkExtension(linkText) == kMusicLinkExtension;
}

}
