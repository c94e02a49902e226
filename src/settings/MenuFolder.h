#pragma once
// The menu folder as the launcher reads it: the names of its files, the keys
// of autorun.inf's [form] section with their kinds and defaults, and what the
// launcher decides from their values. The launcher reads through here at the
// moments it needs a value; the menu checker calls the same functions and
// reports what they decided, so the two never hold different rules.

#include "platform/SplashWindow.h"
#include "settings/LaunchSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvz {

// --- The files of the menu folder, beside the executable.

inline constexpr std::string_view kSettingsFileName = "autorun.inf";
inline constexpr std::string_view kStartPageFileName = "qvz.htm";
inline constexpr std::string_view kSplashPictureFileName = "qvz_splash.jpg";
// The same picture at twice the resolution, for screens of scale 2: it covers
// the same window, each of its pixels a device pixel.
inline constexpr std::string_view kSplashPicture2xFileName = "qvz_splash@2x.jpg";
// The theme file that "FromThemeFile" loads.
inline constexpr std::string_view kThemeFileName = "scin.sui";

// --- The [form] section of autorun.inf.

inline constexpr std::string_view kFormSection = "form";

// A key of [form] with its default, by the kind the launcher reads it as.
struct BooleanKey {
    std::string_view name;
    bool defaultValue;
};
struct IntegerKey {
    std::string_view name;
    int32_t defaultValue;
};
struct StringKey {
    std::string_view name;
    std::string_view defaultValue;
};

// The splash effect an out-of-range Effect setting falls back to: the default.
inline constexpr int kDefaultEffect = 1;

namespace form {
inline constexpr BooleanKey kUseSplash { "UseSplash", false };
inline constexpr IntegerKey kEffect { "Effect", kDefaultEffect };
inline constexpr IntegerKey kDelaySplash { "DelaySplash", 2000 };
inline constexpr IntegerKey kSplashWidth { "Sw", 300 };
inline constexpr IntegerKey kSplashHeight { "Sh", 250 };
// The design's caption, kept when the key is absent.
inline constexpr StringKey kCaption { "Caption", "QVZ" };
inline constexpr StringKey kSize { "size", "" };
// The outer size "Custorm" gives when sizeW or sizeh is left out.
inline constexpr IntegerKey kCustomWidth { "sizeW", 680 };
inline constexpr IntegerKey kCustomHeight { "sizeh", 523 };
// The scin value read when the key is absent; it matches no skin name on
// purpose, so a menu without one keeps the design's DeepBlue.
inline constexpr StringKey kScin { "scin", "MacOs" };
inline constexpr BooleanKey kMusic { "music", false };
inline constexpr StringKey kMusicFile { "musicfile", "" };

// The name of every key of [form], in the order the launcher reads them;
// each key's kind is the type it is declared with above.
inline constexpr std::array<std::string_view, 12> kKeyNames {
    kUseSplash.name,
    kEffect.name,
    kDelaySplash.name,
    kSplashWidth.name,
    kSplashHeight.name,
    kCaption.name,
    kSize.name,
    kCustomWidth.name,
    kCustomHeight.name,
    kScin.name,
    kMusic.name,
    kMusicFile.name,
};
}

// --- The [autorun] section of autorun.inf.

// Windows reads this section when the disc is inserted; the launcher reads
// only its icon, for its windows.
inline constexpr std::string_view kAutorunSection = "autorun";

namespace autorun {
// "setup.ico", or "setup.exe,0" for an icon inside a program.
inline constexpr StringKey kIcon { "icon", "" };
}

// One read of a [form] key from the file, with the key's default, by the
// SettingsReader rules of its kind.
bool readSetting(const SettingsReader& settings, const BooleanKey& key);
int32_t readSetting(const SettingsReader& settings, const IntegerKey& key);
std::string readSetting(const SettingsReader& settings, const StringKey& key);

// One read of an [autorun] key, by the same reader as the [form] keys.
std::string readAutorunSetting(const SettingsReader& settings, const StringKey& key);

// --- What the launcher decides from the values.

// The size setting's two values; "Custorm" is spelt as menus have always
// spelt it. Both are compared exactly, letter case included.
inline constexpr std::string_view kFullscreen = "Fullscreen";
inline constexpr std::string_view kCustomSize = "Custorm";

enum class WindowSize {
    // The design's client size.
    Designed,
    Maximised,
    // The outer size sizeW by sizeh.
    Custom,
};

WindowSize sizeFor(std::string_view size);

// The theme manager's style codes, in the skin pack's numbering.
enum class UIStyle {
    FromThemeFile = 0,
    MacOS = 1,
    WinXP = 2,
    DeepBlue = 3,
    Protein = 4,
    BlueGlass = 5,
};

struct SkinName {
    std::string_view name;
    UIStyle style;
};

// The scin values in the order the main window compares them, each exactly.
inline constexpr std::array<SkinName, 6> kSkinNames { {
    { "MacOS", UIStyle::MacOS },
    { "DeepBlue", UIStyle::DeepBlue },
    { "BlueGlass", UIStyle::BlueGlass },
    { "Protein", UIStyle::Protein },
    { "WinXP", UIStyle::WinXP },
    { "FromThemeFile", UIStyle::FromThemeFile },
} };

// The style a scin value names, compared exactly; nothing when it names none,
// and the frame keeps the style it has.
std::optional<UIStyle> skinFor(std::string_view scin);

struct EffectName {
    // How the menu checker names the effect to an author.
    std::string_view name;
    platform::RevealEffect effect;
};

// The splash's effect list, by the position an Effect setting gives.
inline constexpr std::array<EffectName, 9> kEffects { {
    { "none", platform::RevealEffect::None },
    { "Alpha", platform::RevealEffect::Alpha },
    { "Blocks", platform::RevealEffect::Blocks },
    { "Drip", platform::RevealEffect::Drip },
    { "Fuse", platform::RevealEffect::Fuse },
    { "Inter", platform::RevealEffect::Interlaced },
    { "Roll", platform::RevealEffect::Roll },
    { "Water", platform::RevealEffect::Waterfall },
    { "Wipe", platform::RevealEffect::Wipe },
} };

// The position in kEffects an Effect setting selects: a position outside the
// list gives the default effect rather than ending the program.
int effectIndexFor(int32_t setting);

// The reveal effect an Effect setting selects.
platform::RevealEffect effectAt(int32_t setting);

// The longest reveal: a longer DelaySplash reveals over a minute, so a typo
// of a few digits cannot keep the menu behind its splash for days.
inline constexpr int32_t kMaxRevealMilliseconds = 60000;

// How long the reveal lasts for a DelaySplash setting: the value, up to
// kMaxRevealMilliseconds. Zero or less is passed on as it is (the picture
// shows at once).
int32_t revealMillisecondsFor(int32_t delaySplash);

// The music file's path: the launch folder joined with the musicfile value.
// Menus are authored on Windows, so a "\" in the value separates folders.
std::string musicFilePath(std::string_view launchFolder, std::string_view musicFile);

// Links to files of this extension (the letter case as it stands) silence
// the music for good.
inline constexpr std::string_view kMusicLinkExtension = ".mp3";

// True for a link text whose extension is exactly ".mp3".
bool isMusicLink(std::string_view linkText);

// What an icon value names. The value is a file and, after a ",", the
// number of an icon inside it ("setup.exe,0"); the number is of no use for a
// picture file and is left aside. A "\" separates folders, and a path that
// starts with one starts at the disc's root, which is the menu folder.
struct IconReference {
    enum class Kind {
        // No value: the program's own icon.
        None,
        // A picture file in the menu folder, at `path`.
        File,
        // An icon inside a program or library (.exe, .dll and the like),
        // which cannot be read here.
        ProgramResource,
        // A path that leaves the menu folder: a drive letter or "..".
        OutsideFolder,
    };
    Kind kind = Kind::None;
    // The file part as written, without the icon number.
    std::string file;
    // For a file, the launch folder joined with it, "/" for every "\"; its
    // letter case is still the value's.
    std::string path;
};

IconReference iconReferenceFor(std::string_view launchFolder, std::string_view value);

}
