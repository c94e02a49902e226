// What the files a menu needs meet on the media it goes out on: a plain
// ISO 9660 disc (level 1, neither Rock Ridge nor Joliet) keeps names of 8.3
// letters, digits and "_" in one case only, and folders 8 levels deep at
// most; and without autorun.sh nothing starts the launcher on a FAT stick or
// a disc that keeps no execute bits.

#include "check/CheckContext.h"

#include "platform/AsciiText.h"
#include "settings/MenuFolder.h"

#include <algorithm>
#include <array>

namespace qvz::check {

namespace {

// Folders below the root a plain ISO 9660 file system holds: eight levels,
// the root's included.
constexpr int kPlainIsoFolderDepth = 7;

// Names the launcher opens by itself, which an author cannot choose.
constexpr std::array kLaunchersOwnNames { kSettingsFileName, kStartPageFileName, kSplashPictureFileName, kThemeFileName };

// `part` as a plain ISO 9660 disc stores it, at most `limit` characters:
// letters and digits, every other character (one UTF-8 sequence each) as
// "_", in the lower case Linux shows these names in.
std::string plainIsoPart(std::string_view part, size_t limit)
{
    std::string stored;
    for (size_t i = 0; i < part.size() && stored.size() < limit;) {
        unsigned char c = static_cast<unsigned char>(part[i]);
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        stored += kept ? asciiLower(static_cast<char>(c)) : '_';
        i += length;
    }
    return stored;
}

// The name Linux shows for `name` on a plain ISO 9660 disc: eight characters
// and, for a file, a three-character extension after its last dot (other
// dots become "_"), as xorriso writes level 1 and fuseiso and the kernel show it.
std::string plainIsoName(std::string_view name, bool folder)
{
    size_t dot = folder ? std::string_view::npos : name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return plainIsoPart(name.substr(0, dot == 0 ? name.size() : dot), 8);
    return plainIsoPart(name.substr(0, dot), 8) + "." + plainIsoPart(name.substr(dot + 1), 3);
}

void checkPlainIsoName(CheckContext& context, const std::string& file)
{
    std::string shown;
    int depth = 0;
    for (size_t start = 0; start <= file.size();) {
        size_t slash = file.find('/', start);
        bool folder = slash != std::string::npos;
        if (!shown.empty())
            shown += '/';
        shown += plainIsoName(std::string_view(file).substr(start, folder ? slash - start : std::string::npos), folder);
        if (!folder)
            break;
        ++depth;
        start = slash + 1;
    }
    if (depth > kPlainIsoFolderDepth)
        context.report.add(file, 0, Severity::Warning,
            "lies " + std::to_string(depth) + " folders deep: a plain ISO 9660 disc holds " + std::to_string(kPlainIsoFolderDepth)
                + " below its root, and programs that keep to it move deeper folders or refuse them; keep the menu's files shallower");
    if (shown == file)
        return;
    std::string disc = "a plain ISO 9660 disc (without Rock Ridge or Joliet) shows it as " + quoted(shown);
    if (equalsIgnoringAsciiCase(shown, file)) {
        context.report.add(file, 0, Severity::Note,
            disc + ": the launcher finds it so, other programs looking for " + quoted(file) + " may not; a lower-case name avoids that");
        return;
    }
    bool launchersOwn = std::find(kLaunchersOwnNames.begin(), kLaunchersOwnNames.end(), file) != kLaunchersOwnNames.end();
    if (launchersOwn) {
        context.report.add(file, 0, Severity::Note,
            disc + ", where the launcher does not find it: write discs with Rock Ridge or Joliet (qvzmenu-make-medium does)");
        return;
    }
    context.report.add(file, 0, Severity::Warning,
        disc + ", where the launcher does not find it: keep to 8.3 names of lower-case letters, digits and '_', "
            + "or write discs with Rock Ridge or Joliet (qvzmenu-make-medium does)");
}

}

void checkMedium(CheckContext& context)
{
    for (const std::string& path : context.opened)
        if (path.starts_with(context.folder))
            checkPlainIsoName(context, context.relative(path));
    constexpr std::string_view kAutorunScript = "autorun.sh";
    if (!context.files.fileExists(context.folder + std::string(kAutorunScript)))
        context.report.add(std::string(kAutorunScript), 0, Severity::Warning,
            "not there: a desktop's autorun prompt and 'Start menu.desktop' have nothing to start, and on a FAT stick or a disc "
            "without Rock Ridge nothing else starts the launcher (copy it from the example menu)");
}

}
