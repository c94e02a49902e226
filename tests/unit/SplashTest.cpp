// The splash as start-up drives it, against fakes: which effect and size the
// settings give, and what a missing or damaged picture reports and shows.

#include "fakes/FakeProgram.h"
#include "fixtures/JpegFixtures.h"
#include "startup/Startup.h"

#include <jerror.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace qvz {
namespace {

using platform::RevealEffect;
using testing::FakeFileSystem;

constexpr const char* kSettings = "/menu/autorun.inf";
constexpr const char* kPicture = "/menu/qvz_splash.jpg";

struct SplashRun : testing::FakeProgram {
    explicit SplashRun(std::string settings)
    {
        // The case's keys are appended after the [form] header and UseSplash=1, so a row such as
        // "Effect=3\n" lands in the same section that turns the splash on.
        files.setFile(kSettings, "[form]\nUseSplash=1\n" + settings);
        // A valid 64 x 48 picture is the baseline; the size and scale tests compare the shown
        // picture against these two numbers.
        files.setFile(kPicture, testing::makeJpeg(64, 48));
    }

    // Runs one whole start-up against the fakes and returns the splash state the fake application
    // recorded; the reference lives as long as this fixture.
    const testing::FakeSplashState& run()
    {
        Startup(platform(), clock()).run();
        // EXPECT rather than ASSERT, so a missing splash is reported but the caller still gets the
        // state and goes on checking.
        EXPECT_TRUE(application.splash.created);
        return application.splash;
    }
};

TEST(Splash, EffectAndDurationComeFromTheSettings)
{
    struct Case {
        const char* name;
        const char* settings;
        RevealEffect effect;
        int duration;
    };
    // A missing Effect gives alpha blend and a missing DelaySplash gives 2000 ms. Effects 0 and 2
    // to 8 map one to one, and anything else, including text, falls back to alpha. Durations are
    // capped above at 60000 but zero and negatives pass through unchanged.
    const Case cases[] = {
        { "defaults: alpha blend for two seconds", "", RevealEffect::Alpha, 2000 },
        { "0 is none", "Effect=0\n", RevealEffect::None, 2000 },
        { "2 is blocks", "Effect=2\n", RevealEffect::Blocks, 2000 },
        { "3 is drip", "Effect=3\n", RevealEffect::Drip, 2000 },
        { "4 is fuse", "Effect=4\n", RevealEffect::Fuse, 2000 },
        { "5 is interlaced", "Effect=5\n", RevealEffect::Interlaced, 2000 },
        { "6 is roll", "Effect=6\n", RevealEffect::Roll, 2000 },
        { "7 is waterfall", "Effect=7\n", RevealEffect::Waterfall, 2000 },
        { "8 is wipe", "Effect=8\n", RevealEffect::Wipe, 2000 },
        { "9 falls back to the default", "Effect=9\n", RevealEffect::Alpha, 2000 },
        { "-1 falls back to the default", "Effect=-1\n", RevealEffect::Alpha, 2000 },
        { "huge falls back to the default", "Effect=$7FFFFFFF\n", RevealEffect::Alpha, 2000 },
        { "not a number gives the default", "Effect=wipe\n", RevealEffect::Alpha, 2000 },
        { "duration as given", "Effect=6\nDelaySplash=750\n", RevealEffect::Roll, 750 },
        { "duration 0 passed on", "DelaySplash=0\n", RevealEffect::Alpha, 0 },
        { "negative duration passed on", "DelaySplash=-5\n", RevealEffect::Alpha, -5 },
        { "a minute passed on", "DelaySplash=60000\n", RevealEffect::Alpha, 60000 },
        { "longer than a minute is a minute", "DelaySplash=60001\n", RevealEffect::Alpha, 60000 },
        { "the largest integer is a minute", "DelaySplash=2147483647\n", RevealEffect::Alpha, 60000 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh fixture per case, so no file or fake state carries from one row to the next.
        SplashRun startup(test.settings);
        auto& splash = startup.run();
        EXPECT_EQ(splash.transition, test.effect);
        EXPECT_EQ(splash.duration, test.duration);
        // No setting in this table, however bad, produces an error box; bad values fall back
        // silently.
        EXPECT_TRUE(startup.errorBoxes().empty());
    }
}

TEST(Splash, SizeComesFromTheSettingsWithinTheDesktop)
{
    constexpr platform::Size kTwo4kMonitors { 7680, 2160 };
    constexpr platform::Size kOneSmallMonitor { 1280, 1024 };
    // Large enough that neither side of the desktop limits the last case, so only the pixel-area
    // bound does.
    constexpr platform::Size kWall { 30000, 20000 };
    struct Case {
        const char* name;
        const char* settings;
        platform::Size desktop;
        int width;
        int height;
    };
    // Sides below 1 become 1, and each side is then held to the desktop, not to one monitor.
    // 2147483647 x 100000 on two 4K monitors gives 7680 x 2160, and 1600 x 1200 on the small
    // desktop gives 1280 x 1024.
    const Case cases[] = {
        { "defaults", "", kTwo4kMonitors, 300, 250 },
        { "as given", "Sw=640\nSh=480\n", kTwo4kMonitors, 640, 480 },
        { "zero becomes one pixel", "Sw=0\nSh=0\n", kTwo4kMonitors, 1, 1 },
        { "negative becomes one pixel", "Sw=-640\nSh=-1\n", kTwo4kMonitors, 1, 1 },
        { "wider than one 4K monitor", "Sw=6000\nSh=2000\n", kTwo4kMonitors, 6000, 2000 },
        { "the whole desktop", "Sw=7680\nSh=2160\n", kTwo4kMonitors, 7680, 2160 },
        { "absurd becomes the desktop", "Sw=2147483647\nSh=100000\n", kTwo4kMonitors, 7680, 2160 },
        { "beyond a small desktop", "Sw=1600\nSh=1200\n", kOneSmallMonitor, 1280, 1024 },
        // 32 Mi pixels in all: 16000 x 2097.
        { "area bound on a huge desktop", "Sw=16000\nSh=16000\n", kWall, 16000, 2097 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SplashRun startup(test.settings);
        // Set before run, because start-up reads the desktop size while sizing the splash.
        startup.application.splash.desktop = test.desktop;
        auto& splash = startup.run();
        EXPECT_EQ(splash.width, test.width);
        EXPECT_EQ(splash.height, test.height);
        // The picture is decoded no larger than the window.
        EXPECT_EQ(splash.picture.width, std::min(64, test.width));
        // Each side is bounded separately. A 1 x 1 window gets a 1 x 1 picture, and a 640 x 480
        // window keeps 64 x 48.
        EXPECT_EQ(splash.picture.height, std::min(48, test.height));
    }
}

// A picture that cannot be used is reported in the standard error box with
// the application's title and the exact text; start-up goes on and shows the
// built-in 340 x 280 picture, clipped by the window.
TEST(Splash, UnusablePicturesAreReportedAndTheBuiltInOneShows)
{
    struct Case {
        const char* name;
        // Runs after the fixture has written the valid picture, so each case spoils or removes it.
        std::function<void(FakeFileSystem&)> prepare;
        std::string report;
    };
    const std::string title = "app.showErrorBox qvzmenu: ";
    // The JPEG cases quote the library's own error codes from jerror.h. The last one comes from
    // the size the header declares, not from the 64 x 48 data it carries.
    const Case cases[] = {
        { "missing", [](FakeFileSystem& files) { files.removeFile(kPicture); },
            "Cannot open file \"/menu/qvz_splash.jpg\". No such file or directory." },
        { "unreadable", [](FakeFileSystem& files) { files.setUnreadableFile(kPicture); },
            "Cannot open file \"/menu/qvz_splash.jpg\". Permission denied." },
        { "zero bytes", [](FakeFileSystem& files) { files.setFile(kPicture, ""); },
            "JPEG error #" + std::to_string(JERR_INPUT_EMPTY) + "." },
        { "png renamed", [](FakeFileSystem& files) { files.setFile(kPicture, testing::pngBytes()); },
            "JPEG error #" + std::to_string(JERR_NO_SOI) + "." },
        { "progressive claiming 60000 x 60000",
            [](FakeFileSystem& files) {
                files.setFile(kPicture,
                    testing::withDeclaredSize(testing::makeJpeg(64, 48, 3, testing::JpegKind::Progressive), 60000, 60000));
            },
            "JPEG error #" + std::to_string(JERR_NO_BACKING_STORE) + "." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A 400 x 200 window, so the built-in picture keeps its 340 width and its 280 height is
        // clipped to 200.
        SplashRun startup("Sw=400\nSh=200\n");
        test.prepare(startup.files);
        auto& splash = startup.run();
        // The whole list is compared, so exactly one box with exactly this text must appear.
        EXPECT_EQ(startup.errorBoxes(), std::vector<std::string> { title + test.report });
        EXPECT_EQ(splash.picture.width, 340);
        EXPECT_EQ(splash.picture.height, 200);
        // A failed picture does not skip hiding the splash after the pause.
        EXPECT_FALSE(splash.visible) << "hidden after the pause";
        // ASSERT ends the whole test on failure, so later cases are not run.
        ASSERT_NE(startup.application.mainWindow, nullptr) << "start-up went on";
    }
}

// On a screen of scale 2 a menu may bring the picture at twice the
// resolution; it covers the same window, and anything that keeps it from
// serving leaves the ordinary picture.
TEST(Splash, SharperPictureServesScaleTwoScreens)
{
    constexpr const char* kPicture2x = "/menu/qvz_splash@2x.jpg";
    // Exactly twice the 64 x 48 baseline picture.
    const std::string sharper = testing::makeJpeg(128, 96);
    struct Case {
        const char* name;
        int scale;
        const char* settings;
        std::function<void(FakeFileSystem&)> prepare;
        int pictureScale;
        size_t errorBoxes;
    };
    // The returned writer holds sharper by reference, which outlives the cases table, and copies
    // the path.
    auto put = [&](const char* path) { return [&sharper, path](FakeFileSystem& files) { files.setFile(path, sharper); }; };
    auto none = [](FakeFileSystem&) {};
    // The lookup ignores letter case. With Sw=6000 and Sh=2000 the doubled window is 12000 x 4000
    // = 48,000,000 pixels, over the 32 Mi bound, so the ordinary picture is used without a report.
    // Only the damaged file adds a box.
    const Case cases[] = {
        { "scale 2 with the file", 2, "", put(kPicture2x), 2, 0 },
        { "scale 2, name in other letter case", 2, "", put("/menu/QVZ_Splash@2X.JPG"), 2, 0 },
        { "scale 1 ignores it", 1, "", put(kPicture2x), 1, 0 },
        { "scale 2 without it", 2, "", none, 1, 0 },
        { "scale 2, doubled window past the pixel bound", 2, "Sw=6000\nSh=2000\n", put(kPicture2x), 1, 0 },
        { "scale 2, damaged: reported, ordinary picture shows", 2, "",
            [](FakeFileSystem& files) { files.setFile(kPicture2x, testing::pngBytes()); }, 1, 1 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SplashRun startup(test.settings);
        // Set before the files and before run, because the choice of picture is made during
        // start-up.
        startup.application.splash.scale = test.scale;
        test.prepare(startup.files);
        auto& splash = startup.run();
        EXPECT_EQ(startup.errorBoxes().size(), test.errorBoxes);
        EXPECT_EQ(splash.picture.scale, test.pictureScale);
        // In every case both pictures fit the window, so their decoded size is their full size.
        EXPECT_EQ(splash.picture.width, test.pictureScale == 2 ? 128 : 64);
        EXPECT_EQ(splash.picture.height, test.pictureScale == 2 ? 96 : 48);
    }
}

TEST(Splash, WithoutUseSplashNoSplashIsCreated)
{
    // An empty file, 0, a non-number and the key in another section all leave the splash off.
    const char* cases[] = { "", "[form]\nUseSplash=0\n", "[form]\nUseSplash=yes\n", "[other]\nUseSplash=1\n" };
    for (const char* settings : cases) {
        SCOPED_TRACE(settings);
        testing::FakeProgram program;
        program.files.setFile(kSettings, settings);
        Startup(program.platform(), program.clock()).run();
        EXPECT_FALSE(program.application.splash.created);
        // Without a splash the single 1000 ms pause still happens.
        EXPECT_EQ(std::count(program.log.calls.begin(), program.log.calls.end(), "app.pauseFor 1000"), 1);
    }
}

}
}
