/*
 * Runs every check of a menu over one shared CheckContext and returns its report. checkSettings
 * goes first because it fills context.form, whose useSplash, skin and music decide whether the
 * splash, theme and music checks run. The page check always runs, the medium check only when
 * asked, and sorting comes last so that it covers the findings of all of them.
 */
#include "check/MenuCheck.h"

#include "check/CheckContext.h"

#include <algorithm>
#include <map>

namespace qvz::check {

namespace {

// Each file's findings together and in the order of their lines, as a
// compiler lists them; files in the order they were first reported.
void sortFindings(Report& report)
{
    // emplace keeps a file's first rank: findings for a, b, a give a rank 0 and b rank 1.
    std::map<std::string, size_t> fileOrder;
    for (const Finding& finding : report.findings)
        fileOrder.emplace(finding.file, fileOrder.size());
    std::stable_sort(report.findings.begin(), report.findings.end(), [&](const Finding& a, const Finding& b) {
        return std::pair(fileOrder[a.file], a.line) < std::pair(fileOrder[b.file], b.line);
    });
}

}

Report checkMenu(platform::FileSystem& files, platform::DesktopInfo* desktop, platform::MusicProbe* musicProbe,
    FileIdentity identity, MediaTraps media)
{
    CheckContext context(files, desktop, musicProbe);
    if (identity)
        context.identity = std::move(identity);
    checkSettings(context);
    if (context.form.useSplash)
        checkSplashPicture(context);
    if (context.form.skin == UIStyle::FromThemeFile)
        checkTheme(context);
    if (context.form.music)
        checkMusic(context);
    checkPages(context);
    if (media == MediaTraps::Checked)
        checkMedium(context);
    sortFindings(context.report);
    return std::move(context.report);
}

}
