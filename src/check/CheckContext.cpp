/*
 * Shared state of the checker's parts: the menu folder is fixed once at construction and copied
 * into the report, and locate finds a file as spelt or else by letter case, warning in the second
 * case and recording each found path once in opened.
 */
#include "check/CheckContext.h"

#include "settings/LaunchSettings.h"

#include <algorithm>
#include <cctype>

namespace qvz::check {

CheckContext::CheckContext(platform::FileSystem& files, platform::DesktopInfo* desktop, platform::MusicProbe* musicProbe)
    : files(files)
    , desktop(desktop)
    , musicProbe(musicProbe)
    , folder(launchFolder(files))
{
    report.folder = folder;
}

std::string CheckContext::relative(const std::string& path) const
{
    // Only a prefix match is trimmed: with folder "/m/menu/", "/m/menu/a.htm" shows as "a.htm",
    // while "/m/b.htm" is shown whole.
    return path.starts_with(folder) ? path.substr(folder.size()) : path;
}

void CheckContext::action(std::string text)
{
    report.actions.push_back(std::move(text));
}

std::optional<std::string> CheckContext::locate(const std::string& path, const std::string& file, int line,
    std::string_view what)
{
    if (files.fileExists(path)) {
        noteOpened(path);
        return path;
    }
    if (auto other = platform::resolveWindowsCase(files, path)) {
        noteOpened(*other);
        report.add(file, line, Severity::Warning,
            std::string(what) + " " + quoted(relative(path)) + " is found only as " + quoted(relative(*other))
                + ", with other letter case: the launcher finds it so, other programs may not; rename it to match");
        return other;
    }
    return std::nullopt;
}

void CheckContext::noteOpened(const std::string& path)
{
    if (std::find(opened.begin(), opened.end(), path) == opened.end())
        opened.push_back(path);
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
    // A letter, a colon, then the end or a slash of either kind: "C:" and "d:/x" match, while
    // "C:x" and "1:/" do not.
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':'
        && (text.size() == 2 || text[2] == '\\' || text[2] == '/');
}

}
