// The start-up spine against fakes: what happens in which order, and that a
// failure while the main window is created is reported without stopping the
// program.

#include "fakes/FakeProgram.h"
#include "fixtures/JpegFixtures.h"
#include "startup/Startup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qvz {
namespace {

struct StartupRun : testing::FakeProgram {
    int exitCode = -1;

    // The menu's start page, where the tests put the launcher.
    StartupRun() { files.setFile("/media/disc/qvz.htm", "<p>Menu</p>"); }

    void run() { exitCode = Startup(platform(), clock()).run(); }
};

TEST(Startup, CreatesTheWindowPausesThenRunsTheLoop)
{
    StartupRun startup;
    startup.files.setExecutablePath("/media/disc/QVZMENU.bin");
    startup.files.setFile("/media/disc/autorun.inf", "[form]\nCaption=Hello\n");
    startup.run();

    std::vector<std::string> expected {
        "app.initialize Qvzmenu",
        "app.createMainWindow",
        "window.setClientSize 672x489",
        "soundBox.setChecked true",
        "window.setTitle Hello",
        "window.prepare",
        "readAhead /media/disc/qvz.htm 1048576",
        "app.pauseFor 1000",
        "app.run",
        "view.installRightClickFilter",
        "view.navigate /media/disc/qvz.htm",
        "view.removeRightClickFilter",
    };
    EXPECT_EQ(startup.log.calls, expected);
    EXPECT_EQ(startup.exitCode, 0);
}

// Started where there is no menu, the window says so in place of a page, and
// its button closes it.
TEST(Startup, WithoutAStartPageTheWindowSaysWhatIsMissing)
{
    StartupRun startup;
    startup.files.setExecutablePath("/usr/bin/qvzmenu");
    startup.run();

    ASSERT_FALSE(startup.log.calls.empty());
    const std::string& shown = startup.log.calls.back();
    EXPECT_TRUE(shown.starts_with("view.showFallback There is no menu here: the start page \"qvz.htm\" is not in /usr/bin."))
        << shown;
    EXPECT_TRUE(shown.ends_with("[Close]")) << shown;
    EXPECT_EQ(std::count(startup.log.calls.begin(), startup.log.calls.end(), "view.installRightClickFilter"), 0);
    EXPECT_EQ(startup.exitCode, 0);
}

// The window's preparation runs inside the pause, so the window appears one
// pause after its creation however long the preparation takes.
TEST(Startup, ThePauseIncludesTheWindowsPreparation)
{
    struct Case {
        const char* name;
        int preparationMilliseconds;
        const char* pause;
    };
    const std::vector<Case> cases {
        { "quick", 0, "app.pauseFor 1000" },
        { "slow", 300, "app.pauseFor 700" },
        { "longer-than-the-pause", 1500, "app.pauseFor 0" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        StartupRun startup;
        startup.application.preparing = [&] { startup.now += std::chrono::milliseconds(row.preparationMilliseconds); };
        startup.run();
        auto prepare = std::find(startup.log.calls.begin(), startup.log.calls.end(), "window.prepare");
        ASSERT_NE(prepare, startup.log.calls.end());
        auto pause = std::find_if(prepare, startup.log.calls.end(),
            [](const std::string& call) { return call.starts_with("app.pauseFor"); });
        ASSERT_NE(pause, startup.log.calls.end());
        EXPECT_EQ(*pause, row.pause);
    }
}

// What the program is told during the pause waits for its end: the window's
// shown handler (the start page) comes first, then the events that waited,
// in the order they came. An answer asked meanwhile is given at once.
TEST(Startup, EventsComingInThePauseAreHandledAfterItInOrder)
{
    StartupRun startup;
    startup.files.setExecutablePath("/media/disc/QVZMENU.bin");
    startup.application.duringPause = [&] {
        auto& events = *startup.application.events;
        events.dispatch([&] { startup.log.add("first in the pause"); });
        events.answer([&] { startup.log.add("answered in the pause"); });
        startup.application.post([&] { startup.log.add("posted in the pause"); });
        startup.application.turnLoop();
        events.dispatch([&] { startup.log.add("last in the pause"); });
    };
    startup.run();
    startup.application.turnLoop();

    std::vector<std::string> expected {
        "app.pauseFor 1000",
        "answered in the pause",
        "app.run",
        "view.installRightClickFilter",
        "view.navigate /media/disc/qvz.htm",
        "view.removeRightClickFilter",
        "first in the pause",
        "posted in the pause",
        "last in the pause",
    };
    auto pause = std::find(startup.log.calls.begin(), startup.log.calls.end(), "app.pauseFor 1000");
    ASSERT_NE(pause, startup.log.calls.end());
    EXPECT_EQ(std::vector<std::string>(pause, startup.log.calls.end()), expected);
}

TEST(Startup, MissingSettingsFileGivesTheDefaultCaption)
{
    StartupRun startup;
    startup.run();
    ASSERT_NE(startup.application.mainWindow, nullptr);
    EXPECT_EQ(startup.application.mainWindow->title, "QVZ");
}

TEST(Startup, SettingsAreReadFromTheExecutablesFolderAfresh)
{
    StartupRun startup;
    startup.files.setExecutablePath("/a/b/menu");
    startup.files.setFile("/a/b/autorun.inf", "[FORM]\ncaption=\n");
    startup.run();
    EXPECT_EQ(startup.application.mainWindow->title, "");
}

// With a splash, the whole sequence: the splash is created (its creation
// handler loads the picture), its effect, duration, width and height are set
// in the order the keys are read, it is shown and repainted before the main
// window exists; the pause follows the main window's creation, and the splash
// is hidden only after the pause and before the loop.
TEST(Startup, WithASplashShowsItBeforeTheMainWindowAndHidesItAfterThePause)
{
    StartupRun startup;
    startup.files.setExecutablePath("/media/disc/QVZMENU.bin");
    startup.files.setFile("/media/disc/autorun.inf",
        "[form]\nUseSplash=1\nEffect=3\nDelaySplash=1500\nSw=640\nSh=480\nCaption=Hello\n");
    startup.files.setFile("/media/disc/qvz_splash.jpg", testing::makeJpeg(100, 80));
    startup.run();

    std::vector<std::string> expected {
        "app.createSplashWindow",
        "splash.setWidth 292",
        "splash.setHeight 216",
        "splash.setTransition 8",
        "splash.setTransition 3",
        "splash.setTransitionDuration 1500",
        "splash.setWidth 640",
        "splash.setHeight 480",
        "splash.setPicture 100x80",
        "splash.show",
        "splash.repaint",
        "app.initialize Qvzmenu",
        "app.createMainWindow",
        "window.setClientSize 672x489",
        "soundBox.setChecked true",
        "window.setTitle Hello",
        "window.prepare",
        "readAhead /media/disc/qvz.htm 1048576",
        "app.pauseFor 1000",
        "splash.hide",
        "app.run",
        "view.installRightClickFilter",
        "view.navigate /media/disc/qvz.htm",
        "view.removeRightClickFilter",
    };
    EXPECT_EQ(startup.log.calls, expected);
    EXPECT_EQ(startup.exitCode, 0);
}

}
}
