// The main window's creation handler against fakes: which settings it reads in
// which order, the size rules, the style codes and the theme file, and what a
// failure inside it leaves behind.

#include "fakes/FakeProgram.h"
#include "mainwindow/MenuWindow.h"
#include "mainwindow/MenuWindowDesign.h"
#include "startup/ReportingEventSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace qvz {
namespace {

using testing::FakeMainWindow;

// The settings file inside the folder the FakeProgram gives the window, unless a test sets another
// executable path.
constexpr const char* kSettings = "/menu/autorun.inf";
constexpr const char* kThemeFile = "/menu/scin.sui";

// MenuWindow is held in an optional, so nothing is built until create() is called. Each test can
// first set up files, failing calls and the executable path.
struct Form : testing::FakeProgram {
    // Error boxes raised while the window is created are shown under the title "Qvzmenu", as the
    // failure test's logged call shows.
    ReportingEventSink errorBox { application, "Qvzmenu" };
    std::optional<MenuWindow> form;

    FakeMainWindow& create()
    {
        // Building the MenuWindow runs the creation handler, which reads the settings and
        // configures the fake window.
        form.emplace(platform(), errorBox, clock());
        return window();
    }

    // True if the creation handler showed any error box.
    bool reportedAnError() const { return !errorBoxes().empty(); }
};

// The skinned frame has no system border, so the window's size is the last
// one it was given, outer or client.
int widthOf(const FakeMainWindow& window)
{
    // Zero stands for "never set". When no outer size was given, the client size is the window's
    // size.
    return window.outerWidth ? window.outerWidth : window.clientWidth;
}

int heightOf(const FakeMainWindow& window)
{
    return window.outerHeight ? window.outerHeight : window.clientHeight;
}

struct SizeCase {
    const char* name;
    const char* settings;
    int width;
    int height;
    bool maximized;
};

// WCAG 2 relative luminance and contrast ratio.
double luminance(platform::Colour colour)
{
    // Turns an sRGB channel into linear light. Channel 0 gives 0 and channel 255 gives ((1 +
    // 0.055) / 1.055)^2.4 = 1.
    auto linear = [](uint8_t channel) {
        double value = channel / 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white has luminance 1 and black 0.
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double contrast(platform::Colour first, platform::Colour second)
{
    double a = luminance(first);
    double b = luminance(second);
    // The ratio runs from 1 for equal colours to 21 for white on black: (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// 4.5 is the WCAG 2 level AA minimum for normal text. The caption must meet it against both ends
// of the title bar's gradient, for every style.
TEST(Styles, CaptionReadsAtLevelAAOnBothEndsOfTheBar)
{
    for (UIStyle style : { UIStyle::MacOS, UIStyle::WinXP, UIStyle::DeepBlue, UIStyle::Protein, UIStyle::BlueGlass,
             UIStyle::FromThemeFile }) {
        platform::FrameLook look = builtInLook(style);
        EXPECT_GE(contrast(look.captionColour, look.titleTop), 4.5) << look.name << " at the top";
        EXPECT_GE(contrast(look.captionColour, look.titleBottom), 4.5) << look.name << " at the bottom";
    }
}

// Whatever frame look a style has, the status strip keeps the same face and line colours in every
// built-in look.
TEST(Styles, EveryStyleKeepsDeepBluesStatusStrip)
{
    for (UIStyle style : { UIStyle::MacOS, UIStyle::WinXP, UIStyle::DeepBlue, UIStyle::Protein, UIStyle::BlueGlass,
             UIStyle::FromThemeFile }) {
        platform::FrameLook look = builtInLook(style);
        EXPECT_EQ(look.statusFace, (platform::Colour { 232, 232, 232, 255 })) << look.name;
        EXPECT_EQ(look.statusLine, (platform::Colour { 8, 18, 52, 255 })) << look.name;
    }
}

// The buttons must end at least one pixel above the title bar's bottom edge.
TEST(Styles, TitleButtonsStandTwoPixelsBelowTheBarsTopAndWithinIt)
{
    platform::FrameLayout layout = design::frameLayout();
    EXPECT_EQ(layout.buttonTop, 2);
    EXPECT_LE(layout.buttonTop + layout.buttonSize, layout.titleBarHeight - 1);
}

// "Custorm" with no usable sizes gives 680 × 523, not the designed 672 × 489. Hexadecimal is read
// in both forms: "$320" is 800 and "0x200" is 512. Sizes below a style's minimum are raised to it,
// which is 260 × 140 for DeepBlue and 320 × 180 for Protein. "Fullscreen" keeps the design size
// and only sets the window to be maximized when shown.
TEST(MainWindowSettings, SizeFollowsTheSizeSetting)
{
    const SizeCase cases[] {
        { "no settings file", nullptr, 672, 489, false },
        { "no size key", "[form]\nCaption=x\n", 672, 489, false },
        { "Custorm without sizes", "[form]\nsize=Custorm\n", 680, 523, false },
        { "Custorm with sizes", "[form]\nsize=Custorm\nsizeW=800\nsizeh=600\n", 800, 600, false },
        { "Custorm with hexadecimal sizes", "[form]\nsize=Custorm\nsizeW=$320\nsizeh=0x200\n", 800, 512, false },
        { "Custorm below DeepBlue's minimum", "[form]\nsize=Custorm\nsizeW=10\nsizeh=-5\n", 260, 140, false },
        { "Custorm below Protein's minimum", "[form]\nsize=Custorm\nsizeW=300\nsizeh=150\nscin=Protein\n", 320, 180, false },
        { "Custorm with a size that is no number", "[form]\nsize=Custorm\nsizeW=wide\nsizeh=\n", 680, 523, false },
        { "Custom is not Custorm", "[form]\nsize=Custom\nsizeW=800\nsizeh=600\n", 672, 489, false },
        { "letter case counts", "[form]\nsize=custorm\nsizeW=800\n", 672, 489, false },
        { "Fullscreen keeps the design size", "[form]\nsize=Fullscreen\nsizeW=800\nsizeh=600\n", 672, 489, true },
        { "fullscreen in lower case does nothing", "[form]\nsize=fullscreen\n", 672, 489, false },
    };
    for (const auto& row : cases) {
        Form form;
        // A null settings text leaves autorun.inf absent.
        if (row.settings)
            form.files.setFile(kSettings, row.settings);
        FakeMainWindow& window = form.create();
        EXPECT_EQ(widthOf(window), row.width) << row.name;
        EXPECT_EQ(heightOf(window), row.height) << row.name;
        EXPECT_EQ(window.maximizedWhenShown, row.maximized) << row.name;
    }
}

// Each read of the settings file gets the value of its own key from a file
// that changes with every read; reads that get to a key other than the one
// expected see a value that changes the outcome.
TEST(MainWindowSettings, ReadsCaptionSizeTwiceThenScinSixTimes)
{
    // Reads are counted from 1: read 1 is Caption and reads 2 and 3 are size. Reads 4 and 5 are
    // sizeW and sizeh when size is Custorm at read 3. The scin reads follow, so with no size value
    // they are reads 4 to 9, and a style is chosen when the value read at that read equals its
    // name.
    struct ReadCase {
        const char* name;
        // The file's contents at each read, counting from 1.
        std::string (*contents)(int read);
        int width;
        int height;
        bool maximized;
        UIStyle style;
    };
    const ReadCase cases[] {
        { "Fullscreen only at the first size read",
            [](int read) { return std::string("[form]\nsize=") + (read == 2 ? "Fullscreen" : "") + "\n"; }, 672, 489,
            true, UIStyle::DeepBlue },
        { "Custorm only at the second size read, sizes at the next two",
            [](int read) {
                // Only read 3 sees "Custorm", read 4 sees sizeW=700 and read 5 sees sizeh=500. Any
                // read at another moment would get 1, changing the size.
                return std::string("[form]\nsize=") + (read == 3 ? "Custorm" : "") + "\nsizeW=" + (read == 4 ? "700" : "1")
                    + "\nsizeh=" + (read == 5 ? "500" : "1") + "\n";
            },
            700, 500, false, UIStyle::DeepBlue },
        { "Fullscreen at the first read, so the sizes are never read",
            [](int read) {
                return std::string("[form]\nsize=") + (read == 2 ? "Fullscreen" : "Custorm") + "\nsizeW=" + (read == 4 ? "700" : "1")
                    + "\nsizeh=" + (read == 5 ? "500" : "1") + "\n";
            },
            700, 500, true, UIStyle::DeepBlue },
        { "MacOS compared at the first scin read",
            [](int read) { return std::string("[form]\nscin=") + (read == 4 ? "MacOS" : "none") + "\n"; }, 672, 489, false,
            UIStyle::MacOS },
        { "WinXP compared at the fifth scin read",
            [](int read) { return std::string("[form]\nscin=") + (read == 8 ? "WinXP" : "none") + "\n"; }, 672, 489, false,
            UIStyle::WinXP },
        { "FromThemeFile compared at the sixth scin read",
            [](int read) { return std::string("[form]\nscin=") + (read == 9 ? "FromThemeFile" : "none") + "\n"; }, 672, 489,
            false, UIStyle::FromThemeFile },
        { "WinXP at the sixth read is compared with FromThemeFile",
            [](int read) { return std::string("[form]\nscin=") + (read == 9 ? "WinXP" : "none") + "\n"; }, 672, 489, false,
            UIStyle::DeepBlue },
        { "the value changing between reads applies two styles in table order",
            [](int read) { return std::string("[form]\nscin=") + (read == 5 ? "DeepBlue" : read == 7 ? "Protein" : "x") + "\n"; },
            672, 489, false, UIStyle::Protein },
    };
    // A new Form per row means the read counter starts again at 1.
    for (const auto& row : cases) {
        Form form;
        // Each read of the settings file gets row.contents(n) for the n-th read.
        form.files.setFileByRead(kSettings, row.contents);
        FakeMainWindow& window = form.create();
        EXPECT_EQ(widthOf(window), row.width) << row.name;
        EXPECT_EQ(heightOf(window), row.height) << row.name;
        EXPECT_EQ(window.maximizedWhenShown, row.maximized) << row.name;
        EXPECT_EQ(form.form->uiStyle(), row.style) << row.name;
    }
}

// Only the exact, case-matching style names select a style. Anything else, including the empty
// value, leaves DeepBlue with no error box. The status strip and the shortcut menu keep their own
// style throughout.
TEST(MainWindowSettings, ScinSelectsAStyleByItsExactName)
{
    struct StyleCase {
        const char* scin;
        UIStyle style;
        const char* look;
    };
    const StyleCase cases[] {
        { "MacOS", UIStyle::MacOS, "MacOS" },
        { "WinXP", UIStyle::WinXP, "WinXP" },
        { "DeepBlue", UIStyle::DeepBlue, "DeepBlue" },
        { "Protein", UIStyle::Protein, "Protein" },
        { "BlueGlass", UIStyle::BlueGlass, "BlueGlass" },
        { "FromThemeFile", UIStyle::FromThemeFile, "FromThemeFile" },
        { "MacOs", UIStyle::DeepBlue, "DeepBlue" },
        { "macos", UIStyle::DeepBlue, "DeepBlue" },
        { "WINXP", UIStyle::DeepBlue, "DeepBlue" },
        { "Blue Glass", UIStyle::DeepBlue, "DeepBlue" },
        { "", UIStyle::DeepBlue, "DeepBlue" },
    };
    for (const auto& row : cases) {
        Form form;
        form.files.setFile(kSettings, std::string("[form]\nscin=") + row.scin + "\n");
        FakeMainWindow& window = form.create();
        EXPECT_EQ(form.form->uiStyle(), row.style) << row.scin;
        EXPECT_EQ(window.frameLook.name, row.look) << row.scin;
        EXPECT_EQ(window.statusLook.name, "DeepBlue") << "the status strip keeps its style with scin=" << row.scin;
        EXPECT_EQ(window.menu.style, design::kShortcutMenuStyle) << "the shortcut menu keeps its style with scin=" << row.scin;
        EXPECT_FALSE(form.reportedAnError()) << "scin=" << row.scin;
    }
}

// The theme file is looked for next to the executable, not in a fixed folder.
TEST(MainWindowSettings, FromThemeFileLoadsScinSuiFromTheLaunchFolder)
{
    struct ThemeCase {
        const char* name;
        std::optional<std::string> theme; // nothing: no file
        const char* executable;
        const char* themePath;
        platform::Colour titleTop;
        int width;
        int height;
        // The status strip: DeepBlue's unless the theme gives it colours.
        platform::Colour statusFace = { 232, 232, 232, 255 };
        platform::Colour statusLine = { 8, 18, 52, 255 };
    };
    // The title colour used when there is no theme file or the theme does not set title-top.
    const platform::Colour neutralTop = builtInLook(UIStyle::FromThemeFile).titleTop;
    // "#102030" is read as red 0x10 = 16, green 0x20 = 32 and blue 0x30 = 48. A theme's
    // minimum-size larger than the design size grows the window to 900 × 700.
    const ThemeCase cases[] {
        { "a theme", "title-top = #102030\nface = #405060\ntitle-bottom = #708090\n", "/menu/qvzmenu", kThemeFile,
            { 16, 32, 48, 255 }, 672, 489 },
        { "no theme file keeps the neutral look", std::nullopt, "/menu/qvzmenu", kThemeFile, neutralTop, 672, 489 },
        { "a theme's minimum size grows the window", "minimum-size = 900 x 700\n", "/menu/qvzmenu", kThemeFile, neutralTop, 900,
            700 },
        { "the launch folder, not another", "title-top = #102030\n", "/disc/sub/start", "/disc/sub/scin.sui",
            { 16, 32, 48, 255 }, 672, 489 },
        { "a theme's own status strip colours", "status-face = #102030\nstatus-line = #ff0000\n", "/menu/qvzmenu",
            kThemeFile, neutralTop, 672, 489, { 16, 32, 48, 255 }, { 255, 0, 0, 255 } },
    };
    for (const auto& row : cases) {
        Form form;
        form.files.setExecutablePath(row.executable);
        // Keeps everything up to and including the last "/". For "/disc/sub/start", rfind gives 9,
        // so the folder is "/disc/sub/".
        std::string folder = std::string(row.executable).substr(0, std::string(row.executable).rfind('/') + 1);
        form.files.setFile(folder + "autorun.inf", "[form]\nscin=FromThemeFile\n");
        if (row.theme)
            form.files.setFile(row.themePath, *row.theme);
        FakeMainWindow& window = form.create();
        // The theme file is read exactly once in every row, including the row where no file is
        // there.
        EXPECT_EQ(form.files.readCount(row.themePath), 1) << row.name;
        EXPECT_EQ(window.frameLook.titleTop, row.titleTop) << row.name;
        EXPECT_EQ(window.statusLook.name, "DeepBlue") << row.name;
        EXPECT_EQ(window.statusLook.statusFace, row.statusFace) << row.name;
        EXPECT_EQ(window.statusLook.statusLine, row.statusLine) << row.name;
        EXPECT_EQ(window.menu.style, design::kShortcutMenuStyle) << row.name;
        EXPECT_EQ(widthOf(window), row.width) << row.name;
        EXPECT_EQ(heightOf(window), row.height) << row.name;
        EXPECT_FALSE(form.reportedAnError()) << row.name;
    }
}

// Even with a theme file present, a style other than FromThemeFile must not read it at all.
TEST(MainWindowSettings, OtherStylesNeverReadTheThemeFile)
{
    Form form;
    form.files.setFile(kSettings, "[form]\nscin=WinXP\n");
    form.files.setFile(kThemeFile, "title-top = #102030\n");
    form.create();
    EXPECT_EQ(form.files.readCount(kThemeFile), 0);
}

// Logged calls 0 to 3 end with the title being set, and call 4 is the error box. Nothing after the
// failing stage runs: no later calls are logged, the frame look stays DeepBlue, and the window is
// not set to be maximized.
TEST(MainWindowSettings, AFailureShowsTheErrorBoxAndSkipsTheRemainingStages)
{
    struct FailureCase {
        const char* name;
        const char* failingCall;
        const char* lookAfter;
    };
    const FailureCase cases[] {
        { "size stage fails: no skin", "setOuterSize", "DeepBlue" },
        { "skin stage fails", "setFrameLook WinXP", "DeepBlue" },
    };
    for (const auto& row : cases) {
        Form form;
        // Names the frame call that fails. The skin case includes the look's name, "setFrameLook
        // WinXP", which the error box text must also start with.
        form.application.failingFrameCall = row.failingCall;
        form.files.setFile(kSettings, "[form]\nCaption=Broken\nsize=Custorm\nscin=WinXP\n");
        FakeMainWindow& window = form.create();
        // ASSERT keeps the indexing below within the logged calls.
        ASSERT_EQ(form.log.calls.size(), 5u) << row.name;
        EXPECT_EQ(form.log.calls[3], "window.setTitle Broken") << row.name;
        EXPECT_TRUE(form.log.calls[4].starts_with("app.showErrorBox Qvzmenu: Cannot " + std::string(row.failingCall)))
            << row.name << ": " << form.log.calls[4];
        EXPECT_EQ(window.frameLook.name, row.lookAfter) << row.name;
        EXPECT_FALSE(window.maximizedWhenShown) << row.name;
    }
}

// After creation, music is off, and the sound check box has a positive size. The box also lies
// within the status strip's height and within the main window's design width.
TEST(MainWindowSettings, ClearsMusicEnabledAndPutsTheSoundBoxInsideTheStatusStrip)
{
    Form form;
    FakeMainWindow& window = form.create();
    EXPECT_FALSE(form.form->musicEnabled());
    const platform::FrameLayout& layout = window.frameLayout;
    EXPECT_GT(layout.checkBoxWidth, 0);
    EXPECT_GT(layout.checkBoxHeight, 0);
    EXPECT_GE(layout.checkBoxLeft, 0);
    EXPECT_GE(layout.checkBoxBottomGap, 0);
    EXPECT_LE(layout.checkBoxBottomGap + layout.checkBoxHeight, layout.statusHeight);
    EXPECT_LE(layout.checkBoxLeft + layout.checkBoxWidth, design::kMainWindowSize.width);
}

}
}
