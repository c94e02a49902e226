// The main window's view, shell hand-off, right-click filter and shortcut
// menu, driven through fakes of the platform as the real view and menu would.

#include "fakes/FakeFileSystem.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeShell.h"
#include "mainwindow/TForm1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvz {
namespace {

using testing::CallLog;

class DirectSink final : public platform::EventSink {
public:
    void dispatch(const std::function<void()>& handler) noexcept override { handler(); }
};

struct MainWindowRun {
    CallLog log;
    testing::FakeFileSystem files;
    testing::FakeApplication application { log };
    testing::FakeShell shell { log };
    DirectSink sink;
    // The time the program sees; a test moves it on explicitly.
    HandOffLimiter::Clock::time_point now {};
    std::unique_ptr<TForm1> form;

    MainWindowRun()
    {
        files.setExecutablePath("/media/disc/qvzmenu");
        form = std::make_unique<TForm1>(platform::Platform { files, application, shell }, sink, [this] { return now; });
        log.calls.clear();
    }

    testing::FakeMainWindow& window() { return *application.mainWindow; }
    void show() { window().shown(); }
    void destroy() { window().destroyed(); }
};

constexpr const char* kStartPage = "file:///media/disc/qvz.htm";
constexpr const char* kWebPage = "http://127.0.0.1:8000/remote.htm";
constexpr const char* kPageElsewhere = "file:///tmp/found.htm";
constexpr std::uint64_t kClicked = 1;
constexpr std::uint64_t kScripted = 0;

struct NavigationRow {
    const char* name;
    const char* address;
    const char* initiator;
    std::uint64_t userGesture;
    int shellResult;
    bool cancelled;
    std::vector<std::string> calls;
};

const std::vector<NavigationRow> kNavigations {
    { "page-shows-in-view", "file:///media/disc/page2.htm", kStartPage, kClicked, platform::kShellStarted, false,
        {} },
    { "document-handed-to-shell", "file:///media/disc/doc.pdf", kStartPage, kClicked, platform::kShellStarted, true,
        { "shell.execute open file:///media/disc/doc.pdf in /media/disc/" } },
    { "document-opened-by-the-page-as-it-loads", "file:///media/disc/doc.pdf", kStartPage, kScripted,
        platform::kShellStarted, true, { "shell.execute open file:///media/disc/doc.pdf in /media/disc/" } },
    { "unassociated-file-offers-open-with", "file:///media/disc/data.qqq", kStartPage, kClicked,
        platform::kShellNoAssociation, true,
        { "shell.execute open file:///media/disc/data.qqq in /media/disc/",
            "shell.openWith file:///media/disc/data.qqq" } },
    { "unhandled-address-offers-open-with", "qvzfoo:thing", kStartPage, kClicked, platform::kShellNoAssociation,
        true, { "shell.execute open qvzfoo:thing in /media/disc/", "shell.openWith qvzfoo:thing" } },
    { "missing-file-still-cancelled", "file:///media/disc/gone.pdf", kStartPage, kClicked,
        platform::kShellFileNotFound, true, { "shell.execute open file:///media/disc/gone.pdf in /media/disc/" } },
    { "failed-start-still-cancelled", "file:///media/disc/setup.sh", kStartPage, kClicked,
        platform::kShellAccessDenied, true, { "shell.execute open file:///media/disc/setup.sh in /media/disc/" } },
    { "web-site-from-web-page-goes-to-browser", "https://www.example.org/", kWebPage, kClicked,
        platform::kShellStarted, true, { "shell.execute open https://www.example.org/ in /media/disc/" } },
    { "web-site-from-web-page-script-goes-nowhere", "https://www.example.org/", kWebPage, kScripted,
        platform::kShellStarted, true, {} },
    { "local-file-from-web-page-opens-nothing", "file:///media/disc/setup.sh", kWebPage, kClicked,
        platform::kShellStarted, true, {} },
    { "unassociated-file-from-web-page-offers-nothing", "file:///media/disc/data.qqq", kWebPage, kClicked,
        platform::kShellNoAssociation, true, {} },
    { "local-file-from-page-elsewhere-opens-nothing", "file:///media/disc/setup.sh", kPageElsewhere, kClicked,
        platform::kShellStarted, true, {} },
    { "web-page-returns-to-the-menu", kStartPage, kWebPage, kClicked, platform::kShellStarted, false, {} },
};

TEST(MainWindowLinks, EachNavigationIsShownHandedOnOrRefused)
{
    for (const auto& row : kNavigations) {
        MainWindowRun run;
        run.shell.result = row.shellResult;
        bool cancel = run.window().view.reportNavigation({ row.address, row.initiator, row.userGesture });
        EXPECT_EQ(cancel, row.cancelled) << row.name;
        EXPECT_EQ(run.log.calls, row.calls) << row.name;
    }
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
                EXPECT_TRUE(cancel) << step.name;
            }
            EXPECT_EQ(run.log.calls.size(), step.handedOff) << step.name;
        }
    }
}

struct FilterRow {
    const char* name;
    bool shown;
    std::vector<std::string> calls;
};

const std::vector<FilterRow> kFilterLives {
    { "shown-then-destroyed", true,
        { "view.installRightClickFilter", "view.navigate /media/disc/qvz.htm", "view.removeRightClickFilter 7" } },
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
        EXPECT_FALSE(run.window().view.filterInstalled) << row.name;
    }
}

constexpr const char* kEngineMissing = "libwebkit2gtk-4.1.so.0: cannot open shared object file";

struct NoWebEngineRow {
    const char* name;
    int shellResult;
    // What handing the start page to the desktop asks of the shell, each time.
    std::vector<std::string> handOff;
};

const std::vector<NoWebEngineRow> kNoWebEngine {
    { "browser-takes-the-page", platform::kShellStarted, { "shell.execute open /media/disc/qvz.htm in /media/disc/" } },
    { "nothing-for-html-offers-open-with", platform::kShellNoAssociation,
        { "shell.execute open /media/disc/qvz.htm in /media/disc/", "shell.openWith /media/disc/qvz.htm" } },
    { "failed-start-asks-nothing-more", platform::kShellAccessDenied,
        { "shell.execute open /media/disc/qvz.htm in /media/disc/" } },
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
        run.shell.result = row.shellResult;
        run.window().view.missingEngine = kEngineMissing;

        std::string error = errorOfShowing(run);
        for (const char* part : { kEngineMissing, "libwebkit2gtk-4.1-0 (Debian, Ubuntu)", "webkit2gtk4.1 (Fedora)",
                 "webkit2gtk-4.1 (Arch)" })
            EXPECT_NE(error.find(part), std::string::npos) << row.name << ": " << part << " missing from: " << error;
        // The page is handed on first, then the body says where it went; the
        // view is asked to show nothing and filter nothing.
        ASSERT_EQ(run.log.calls.size(), row.handOff.size() + 1) << row.name;
        EXPECT_EQ(std::vector(run.log.calls.begin(), run.log.calls.end() - 1), row.handOff) << row.name;
        EXPECT_TRUE(run.log.calls.back().starts_with("view.showFallback ")) << row.name;

        run.log.calls.clear();
        ASSERT_TRUE(run.window().view.fallbackClick) << row.name;
        run.window().view.fallbackClick();
        EXPECT_EQ(run.log.calls, row.handOff) << row.name << ": the button hands the page on again";

        run.log.calls.clear();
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
    EXPECT_EQ(captions, (std::vector<std::string> { "Exit", "-", "Pelmora Home page" }));
}

struct MenuChoiceRow {
    const char* name;
    const char* caption;
    int shellResult;
    std::vector<std::string> calls;
};

const std::vector<MenuChoiceRow> kMenuChoices {
    { "home-page-opened-by-shell", "Pelmora Home page", platform::kShellStarted,
        { "shell.execute open https://www.pelmora.com/ in (none)" } },
    { "home-page-failure-ignored", "Pelmora Home page", platform::kShellNoAssociation,
        { "shell.execute open https://www.pelmora.com/ in (none)" } },
    { "exit-closes-the-window", "Exit", platform::kShellStarted, { "window.close" } },
};

TEST(MainWindowMenu, ChoosingAnItem)
{
    for (const auto& row : kMenuChoices) {
        MainWindowRun run;
        run.shell.result = row.shellResult;
        run.window().menu.choose(row.caption);
        EXPECT_EQ(run.log.calls, row.calls) << row.name;
    }
}

TEST(MainWindowMenu, DrawnInTheDeepBlueStyle)
{
    MainWindowRun run;
    const auto& style = run.window().menu.style;
    EXPECT_EQ(style.itemHeight, 21);
    EXPECT_EQ(style.separatorHeight, 5);
    EXPECT_EQ(style.barWidth, 26);
    EXPECT_EQ((std::vector<int> { style.bar.red, style.bar.green, style.bar.blue }), (std::vector<int> { 214, 211, 206 }));
    EXPECT_EQ((std::vector<int> { style.selected.red, style.selected.green, style.selected.blue }),
        (std::vector<int> { 68, 74, 160 }));
}

}
}
