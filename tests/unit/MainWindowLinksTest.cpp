// The main window's view, shell hand-off, right-click filter and shortcut
// menu, driven through fakes of the platform as the real view and menu would.

#include "fakes/FakeProgram.h"
#include "mainwindow/MenuWindow.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qvz {
namespace {

using platform::ShellOutcome;

// Fixture for one run: it lays out a fake disc holding the program, a start page and an executable
// installer script, then builds the window over the fake platform. Every test builds a fresh run,
// so logs, the clock and any hand-off allowance never carry over between rows.
struct MainWindowRun : testing::FakeProgram {
    testing::DirectSink sink;
    // Owns the window under test for the whole run; the fakes reach it only through the events and
    // reports they raise.
    std::unique_ptr<MenuWindow> form;

    MainWindowRun()
    {
        files.setExecutablePath("/media/disc/qvzmenu");
        files.setFile("/media/disc/qvz.htm", "<p>Menu</p>");
        // An installer script on the disc, ready to run.
        files.setFile("/media/disc/setup.sh", "#!/bin/sh\n");
        // Marks the script executable, so the cannot-start test reaches the step where the system
        // refuses to run it, not a plain open.
        files.setExecutable("/media/disc/setup.sh");
        // Built after the files exist, so anything the window looks up while being constructed
        // already sees the disc.
        form = std::make_unique<MenuWindow>(platform(), sink, clock());
        // Drops whatever construction logged, so each test compares only the calls its own actions
        // cause.
        log.calls.clear();
    }

    // Raises the fake window's shown event, as the platform would when the window first appears;
    // this is where the filter and the start page come in.
    void show() { window().shown(); }
    void destroy() { window().destroyed(); }
};

// Initiators that decide trust: the menu's own start page on the disc, a page served over the web,
// and a local page outside the disc folder.
constexpr const char* kStartPage = "file:///media/disc/qvz.htm";
constexpr const char* kWebPage = "http://127.0.0.1:8000/remote.htm";
constexpr const char* kPageElsewhere = "file:///tmp/found.htm";
// A gesture id of zero means no user gesture; any nonzero id names one click.
constexpr std::uint64_t kClicked = 1;
constexpr std::uint64_t kScripted = 0;

struct NavigationRow {
    const char* name;
    const char* address;
    const char* initiator;
    std::uint64_t userGesture;
    ShellOutcome shellResult;
    bool cancelled;
    // The platform calls the navigation must cause, in order; empty means it stayed in the view or
    // was dropped.
    std::vector<std::string> calls;
};

// The first three rows come from the start page: a page on the disc stays in the view, while other
// files go to the shell whether clicked or scripted. No association adds an open-with offer, and a
// missing file is still cancelled. From a web page only a clicked web address reaches the shell;
// local files, even the executable script, open nothing. A local page outside the disc gets the
// same. Going back to the start page is allowed.
const std::vector<NavigationRow> kNavigations {
    { "page-shows-in-view", "file:///media/disc/page2.htm", kStartPage, kClicked, ShellOutcome::Started, false,
        {} },
    { "document-handed-to-shell", "file:///media/disc/doc.pdf", kStartPage, kClicked, ShellOutcome::Started, true,
        { "shell.open file:///media/disc/doc.pdf" } },
    { "document-opened-by-the-page-as-it-loads", "file:///media/disc/doc.pdf", kStartPage, kScripted,
        ShellOutcome::Started, true, { "shell.open file:///media/disc/doc.pdf" } },
    { "unassociated-file-offers-open-with", "file:///media/disc/data.qqq", kStartPage, kClicked,
        ShellOutcome::NoAssociation, true,
        { "shell.open file:///media/disc/data.qqq",
            "shell.openWith file:///media/disc/data.qqq" } },
    { "unhandled-address-offers-open-with", "qvzfoo:thing", kStartPage, kClicked, ShellOutcome::NoAssociation,
        true, { "shell.open qvzfoo:thing", "shell.openWith qvzfoo:thing" } },
    { "missing-file-still-cancelled", "file:///media/disc/gone.pdf", kStartPage, kClicked,
        ShellOutcome::NotFound, true, { "shell.open file:///media/disc/gone.pdf" } },
    { "web-site-from-web-page-goes-to-browser", "https://www.example.org/", kWebPage, kClicked,
        ShellOutcome::Started, true, { "shell.open https://www.example.org/" } },
    { "web-site-from-web-page-script-goes-nowhere", "https://www.example.org/", kWebPage, kScripted,
        ShellOutcome::Started, true, {} },
    { "local-file-from-web-page-opens-nothing", "file:///media/disc/setup.sh", kWebPage, kClicked,
        ShellOutcome::Started, true, {} },
    { "unassociated-file-from-web-page-offers-nothing", "file:///media/disc/data.qqq", kWebPage, kClicked,
        ShellOutcome::NoAssociation, true, {} },
    { "local-file-from-page-elsewhere-opens-nothing", "file:///media/disc/setup.sh", kPageElsewhere, kClicked,
        ShellOutcome::Started, true, {} },
    { "web-page-returns-to-the-menu", kStartPage, kWebPage, kClicked, ShellOutcome::Started, false, {} },
};

TEST(MainWindowLinks, EachNavigationIsShownHandedOnOrRefused)
{
    for (const auto& row : kNavigations) {
        MainWindowRun run;
        run.shell.outcome = row.shellResult;
        // The returned flag is the view's cancel answer: true means the view must not load the
        // address itself.
        bool cancel = run.window().view.reportNavigation({ row.address, row.initiator, row.userGesture });
        EXPECT_EQ(cancel, row.cancelled) << row.name;
        EXPECT_EQ(run.log.calls, row.calls) << row.name;
    }
}

// A program the system will not start, directly or through its interpreter,
// leaves the menu where it was and says why in the standard error box.
TEST(MainWindowLinks, AProgramThatCannotStartIsCancelledAndSaysWhy)
{
    MainWindowRun run;
    run.shell.outcome = ShellOutcome::CannotStart;
    bool cancel = false;
    try {
        // Calls beforeNavigate directly with cancel as an out parameter, so the test can check
        // both the thrown message and that cancel was already true when it threw.
        run.window().view.beforeNavigate({ "file:///media/disc/setup.sh", kStartPage, kClicked }, cancel);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot start \"setup.sh\" through \"/bin/sh\": Permission denied.");
    }
    EXPECT_TRUE(cancel);
    // The first call tries the script itself; the second goes through the interpreter named on its
    // first line. Both run in the script's own folder.
    EXPECT_EQ(run.log.calls, (std::vector<std::string> { "shell.startProgram /media/disc/setup.sh in /media/disc/",
                                 "shell.startProgram /bin/sh /media/disc/setup.sh in /media/disc/" }));
}

struct OtherCaseRow {
    const char* name;
    // Files to create, in their exact letter case, before the link is followed.
    std::vector<std::string> pages;
    const char* link;
    bool cancelled;
    // What the link asks, then what the program does once the loop runs.
    std::vector<std::string> calls;
};

// Pages of a Windows-written menu link each other in any letter case; the
// letter case of the ".htm" extension on the link still decides what is a page.
const std::vector<OtherCaseRow> kOtherCase {
    { "page-found-in-other-case", { "/media/disc/PAGE2.HTM" }, "file:///media/disc/page2.htm", true,
        { "view.navigate /media/disc/PAGE2.HTM" } },
    { "page-in-a-folder-in-other-case", { "/media/disc/Docs/Page2.htm" }, "file:///media/disc/docs/page2.htm",
        true, { "view.navigate /media/disc/Docs/Page2.htm" } },
    { "exact-name-wins", { "/media/disc/page2.htm", "/media/disc/PAGE2.HTM" }, "file:///media/disc/page2.htm",
        false, {} },
    { "ambiguous-pair-left-alone", { "/media/disc/Page2.htm", "/media/disc/PAGE2.htm" },
        "file:///media/disc/page2.htm", false, {} },
    { "missing-in-any-case-left-alone", {}, "file:///media/disc/page2.htm", false, {} },
    { "link-extension-in-other-case-goes-to-the-desktop", { "/media/disc/page2.htm" },
        "file:///media/disc/Page2.HTM", true, { "shell.open /media/disc/page2.htm" } },
};

// When a link matches a page only in another letter case, the link is cancelled and a navigation
// to the file actually there is posted. That is why the loop is run before checking calls. With an
// exact match, no match, or two matches differing only in case, the link loads as given.
TEST(MainWindowLinks, PagesInOtherLetterCaseAreShownFromTheFileThere)
{
    for (const auto& row : kOtherCase) {
        MainWindowRun run;
        for (const std::string& page : row.pages)
            run.files.setFile(page, "<html>");
        bool cancel = run.window().view.reportNavigation({ row.link, kStartPage, kClicked });
        run.application.loop.runPosted();
        EXPECT_EQ(cancel, row.cancelled) << row.name;
        EXPECT_EQ(run.log.calls, row.calls) << row.name;

        // The view reports the program's own navigation, which is shown.
        if (!row.calls.empty() && row.calls[0].starts_with("view.navigate ")) {
            run.log.calls.clear();
            std::string shown = "file://" + row.calls[0].substr(std::string("view.navigate ").size());
            // No gesture and a Program cause, as the view reports a navigation the program asked
            // for. It must pass without being corrected again, even with an upper-case extension.
            platform::Navigation own { shown, kStartPage, 0, platform::NavigationCause::Program };
            EXPECT_FALSE(run.window().view.reportNavigation(own)) << row.name;
            EXPECT_EQ(run.log.calls, std::vector<std::string> {}) << row.name;
        }
    }
}

TEST(MainWindowLinks, AStartPageInOtherLetterCaseIsShown)
{
    MainWindowRun run;
    // Only an upper-case copy of the start page remains, so showing must find it by letter case.
    run.files.removeFile("/media/disc/qvz.htm");
    run.files.setFile("/media/disc/QVZ.HTM", "<html>");
    run.show();
    EXPECT_EQ(run.log.calls,
        (std::vector<std::string> { "view.installRightClickFilter", "view.navigate /media/disc/QVZ.HTM" }));
    run.log.calls.clear();
    // The start page has no initiator, hence the empty string.
    platform::Navigation own { "file:///media/disc/QVZ.HTM", "", 0, platform::NavigationCause::Program };
    EXPECT_FALSE(run.window().view.reportNavigation(own));
    EXPECT_EQ(run.log.calls, std::vector<std::string> {});
}

enum class Input {
    Script,
    // Each navigation comes from a click of its own.
    ClickEach,
    // All navigations come from one click, whose handler clicks in a loop.
    OneClick,
};

struct BurstRow {
    const char* name;
    // Milliseconds to move the clock on before the navigations.
    int after;
    // Number of navigations reported in this step, all to the same document with a different
    // query.
    int navigations;
    Input input;
    // Hand-offs to the shell since the test began.
    size_t handedOff;
};

// A script on the menu's page clicks a document link in a loop; the user's
// own clicks are never held back.
const std::vector<std::vector<BurstRow>> kBursts {
    { { "scripted-loop", 0, 500, Input::Script, HandOffLimiter::kBurst },
        { "a-second-later", 1000, 500, Input::Script, HandOffLimiter::kBurst + 1 },
        { "the-user-clicks-meanwhile", 0, 2, Input::ClickEach, HandOffLimiter::kBurst + 3 } },
    { { "user-clicks-many", 0, 20, Input::ClickEach, 20 },
        { "scripts-still-have-their-burst", 0, 10, Input::Script, 20 + HandOffLimiter::kBurst } },
    { { "one-click-clicking-in-a-loop", 0, 500, Input::OneClick, 1 + HandOffLimiter::kBurst } },
};

TEST(MainWindowLinks, HandOffsWithoutTheirOwnGestureAreBounded)
{
    for (const auto& steps : kBursts) {
        MainWindowRun run;
        // Counts clicks; each value becomes the gesture id of the navigations that click causes.
        std::uint64_t press = 0;
        for (const auto& step : steps) {
            run.now += std::chrono::milliseconds(step.after);
            if (step.input == Input::OneClick)
                ++press;
            for (int i = 0; i < step.navigations; ++i) {
                if (step.input == Input::ClickEach)
                    ++press;
                std::uint64_t gesture = step.input == Input::Script ? 0 : press;
                bool cancel = run.window().view.reportNavigation(
                    { "file:///media/disc/doc.pdf?" + std::to_string(i), kStartPage, gesture });
                // Every navigation is cancelled, whether it was handed on or dropped by the limit.
                EXPECT_TRUE(cancel) << step.name;
            }
            // With no open-with offers, each logged call is one hand-off, compared with the
            // running total for the run.
            EXPECT_EQ(run.log.calls.size(), step.handedOff) << step.name;
        }
    }
}

struct FilterRow {
    const char* name;
    bool shown;
    std::vector<std::string> calls;
};

// Showing installs the filter, then loads the start page; destroying removes the filter. A window
// never shown has nothing to install or remove.
const std::vector<FilterRow> kFilterLives {
    { "shown-then-destroyed", true,
        { "view.installRightClickFilter", "view.navigate /media/disc/qvz.htm", "view.removeRightClickFilter" } },
    { "destroyed-without-showing", false, {} },
};

TEST(MainWindowLinks, FilterLivesFromShowToDestroy)
{
    for (const auto& row : kFilterLives) {
        MainWindowRun run;
        if (row.shown)
            run.show();
        run.destroy();
        EXPECT_EQ(run.log.calls, row.calls) << row.name;
        // The filter must be gone after destroy in both cases.
        EXPECT_FALSE(run.window().view.filterInstalled) << row.name;
    }
}

constexpr const char* kEngineMissing = "libwebkit2gtk-4.1.so.0: cannot open shared object file";

struct NoWebEngineRow {
    const char* name;
    ShellOutcome shellResult;
    // What handing the start page to the desktop asks of the shell, each time.
    std::vector<std::string> handOff;
};

// The shell calls one hand-off of the start page makes. No association adds an open-with offer; a
// missing page stops after the open.
const std::vector<NoWebEngineRow> kNoWebEngine {
    { "browser-takes-the-page", ShellOutcome::Started, { "shell.open /media/disc/qvz.htm" } },
    { "nothing-for-html-offers-open-with", ShellOutcome::NoAssociation,
        { "shell.open /media/disc/qvz.htm", "shell.openWith /media/disc/qvz.htm" } },
    { "missing-page-asks-nothing-more", ShellOutcome::NotFound,
        { "shell.open /media/disc/qvz.htm" } },
};

// The error the standard error box would show when the window is shown.
std::string errorOfShowing(MainWindowRun& run)
{
    try {
        run.show();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

TEST(MainWindowNoWebEngine, StartPageGoesToTheDesktopAndTheWindowSaysSo)
{
    for (const auto& row : kNoWebEngine) {
        MainWindowRun run;
        run.shell.outcome = row.shellResult;
        // Makes the fake view report the web engine as unavailable, with this loader message.
        run.window().view.missingEngine = kEngineMissing;

        std::string error = errorOfShowing(run);
        // The message must quote the loader's text and name the package to install on each listed
        // distribution.
        for (const char* part : { kEngineMissing, "libwebkit2gtk-4.1-0 (Debian, Ubuntu)", "webkit2gtk4.1 (Fedora)",
                 "webkit2gtk-4.1 (Arch)" })
            EXPECT_NE(error.find(part), std::string::npos) << row.name << ": " << part << " missing from: " << error;
        // The page is handed on first, then the body says where it went; the
        // view is asked to show nothing and filter nothing.
        ASSERT_EQ(run.log.calls.size(), row.handOff.size() + 1) << row.name;
        // Every call but the last is the hand-off; the last one puts the fallback body in the
        // view.
        EXPECT_EQ(std::vector(run.log.calls.begin(), run.log.calls.end() - 1), row.handOff) << row.name;
        EXPECT_TRUE(run.log.calls.back().starts_with("view.showFallback ")) << row.name;

        run.log.calls.clear();
        // The window must have wired the fallback button; asserting first avoids calling an empty
        // function.
        ASSERT_TRUE(run.window().view.fallbackClick) << row.name;
        run.window().view.fallbackClick();
        EXPECT_EQ(run.log.calls, row.handOff) << row.name << ": the button hands the page on again";

        run.log.calls.clear();
        // The filter was never installed, so destroying asks the view for nothing.
        run.destroy();
        EXPECT_EQ(run.log.calls, std::vector<std::string> {}) << row.name << ": no filter to remove";
    }
}

TEST(MainWindowMenu, ItemsAreExitSeparatorAndHomePage)
{
    MainWindowRun run;
    std::vector<std::string> captions;
    for (const auto& item : run.window().menu.items)
        captions.push_back(item.caption);
    // The "-" caption is the separator between the two real items.
    EXPECT_EQ(captions, (std::vector<std::string> { "Exit", "-", "Pelmora Home page" }));
}

struct MenuChoiceRow {
    const char* name;
    const char* caption;
    ShellOutcome shellResult;
    std::vector<std::string> calls;
};

// A failed home-page open offers no open-with, unlike a link in the page. Exit only asks the
// window to close.
const std::vector<MenuChoiceRow> kMenuChoices {
    { "home-page-opened-by-shell", "Pelmora Home page", ShellOutcome::Started,
        { "shell.open https://www.pelmora.com/" } },
    { "home-page-failure-ignored", "Pelmora Home page", ShellOutcome::NoAssociation,
        { "shell.open https://www.pelmora.com/" } },
    { "exit-closes-the-window", "Exit", ShellOutcome::Started, { "window.close" } },
};

TEST(MainWindowMenu, ChoosingAnItem)
{
    for (const auto& row : kMenuChoices) {
        MainWindowRun run;
        run.shell.outcome = row.shellResult;
        // Chooses by caption, as the menu's own click would.
        run.window().menu.choose(row.caption);
        EXPECT_EQ(run.log.calls, row.calls) << row.name;
    }
}

}
}
