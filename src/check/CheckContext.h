#pragma once
// What the menu checker's parts share: the folder and its file access, the
// report they add to, and what the settings decided that the later checks
// follow. Each part asks the launcher's own functions what they decide and
// reports it; none of them holds a rule of the launcher.

#include "check/MenuCheck.h"
#include "check/Report.h"
#include "platform/FileSystem.h"
#include "platform/MachineInfo.h"
#include "settings/MenuFolder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvz::check {

// What the settings check found the launcher will do, for the checks after it.
struct FormDecisions {
    bool useSplash = false;
    int32_t splashWidth = form::kSplashWidth.defaultValue;
    int32_t splashHeight = form::kSplashHeight.defaultValue;
    std::optional<UIStyle> skin;
    bool music = false;
    std::string musicFile;
    // The musicfile line of autorun.inf, or 0 when the key is absent.
    int musicFileLine = 0;
};

class CheckContext {
public:
    CheckContext(platform::FileSystem& files, platform::DesktopInfo* desktop, platform::MusicProbe* musicProbe);

    // The path relative to the menu folder, for showing; other paths whole.
    std::string relative(const std::string& path) const;

    // Adds a line saying what the launcher will do.
    void action(std::string text);

    // The path that will be opened for `path`: itself, or the one entry that
    // differs only in letter case, with a warning on `file`:`line` that it
    // works only so. Nothing when neither is there. What it finds is added to
    // `opened`.
    std::optional<std::string> locate(const std::string& path, const std::string& file, int line, std::string_view what);

    platform::FileSystem& files;
    // Null when what the desktop would do is not asked.
    platform::DesktopInfo* desktop;
    // Null when whether the music plays here is not asked.
    platform::MusicProbe* musicProbe;
    // Which paths lead to the same file; by default each path is one.
    FileIdentity identity = [](const std::string& path) { return path; };
    // The menu folder with its trailing "/".
    const std::string folder;
    Report report;
    FormDecisions form;
    // Each file the launcher opens or a page links to, as found, once, in
    // the order first met.
    std::vector<std::string> opened;

private:
    void noteOpened(const std::string& path);
};

// Each check in the order the launcher meets what it checks.
void checkSettings(CheckContext& context);
void checkSplashPicture(CheckContext& context);
void checkTheme(CheckContext& context);
void checkMusic(CheckContext& context);
void checkPages(CheckContext& context);
// After the others: what the files they found meet on a disc or stick.
void checkMedium(CheckContext& context);

// Text helpers of the checker's messages.
std::string quoted(std::string_view text);
// "640 × 480".
std::string sizeText(int width, int height);
// "C:", "C:\..." or "C:/...": a path on a Windows drive.
bool isDriveLetterPath(std::string_view text);

}
