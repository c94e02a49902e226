// The theme file reader: what a menu author writes and what the frame gets.

#include "fakes/FakeFileSystem.h"
#include "mainwindow/ThemeFile.h"
#include "platform/PictureBounds.h"

#include <gtest/gtest.h>

#include <functional>

namespace qvz {
namespace {

using platform::ButtonShape;
using platform::ButtonState;
using platform::ButtonSymbols;
using platform::Colour;
using platform::FrameLook;
using platform::TitleButton;
using platform::TitleFinish;

// Tests that turn theme-file text into a Theme through parseThemeFile, with kFolder as the launch
// folder that picture paths are resolved under. readThemeFile reads the same text through a fake
// file system, so picture files can also be checked for size and readability. Most tests are
// tables whose rows are each parsed on their own and checked against one field of the resulting
// look. Input that cannot be read must fall back to the neutral look and minimum size of
// UIStyle::FromThemeFile. parseColour is tested first, since every colour setting depends on it.
constexpr std::string_view kFolder = "/media/disc/";

// The rows show which colour spellings are accepted: three or six hex digits after '#', with an
// optional alpha pair making eight, or three decimal components separated by commas, with blanks
// allowed around them. '#abc' doubles each digit to aa, bb, cc, and alpha defaults to 255. Any
// other spelling gives nullopt, including a fourth decimal component, a value of 256, or five hex
// digits.
TEST(ThemeFile, ColoursInEveryAcceptedSpelling)
{
    struct ColourCase {
        const char* text;
        std::optional<Colour> colour;
    };
    // nullopt marks a spelling that must be refused as a whole rather than read in part.
    const ColourCase cases[] {
        { "#1a2B3c", Colour { 0x1a, 0x2b, 0x3c, 255 } },
        { "#abc", Colour { 0xaa, 0xbb, 0xcc, 255 } },
        { "#11223380", Colour { 0x11, 0x22, 0x33, 0x80 } },
        { " 10, 20 ,30 ", Colour { 10, 20, 30, 255 } },
        { "255,255,255", Colour { 255, 255, 255, 255 } },
        { "256,0,0", std::nullopt },
        { "-1,0,0", std::nullopt },
        { "1,2", std::nullopt },
        { "1,2,3,4", std::nullopt },
        { "#12345", std::nullopt },
        { "#ggg", std::nullopt },
        { "#", std::nullopt },
        { "red", std::nullopt },
        { "", std::nullopt },
    };
    // The text is quoted in the failure message so that surrounding blanks and the empty string
    // stay visible.
    for (const auto& row : cases)
        EXPECT_EQ(parseColour(row.text), row.colour) << "'" << row.text << "'";
}

// A refused value shows up as the default left in place: border width stays 1 when 50 is given,
// caption height stays 11 for 2, the finish stays Flat and the symbols stay Windows for unknown
// names. The rows also fix how keys fall back on each other. title-top alone sets the bottom too.
// button-face colours all three buttons until a per-button key overrides it. Status colours that
// are left out or unreadable keep DeepBlue's values.
TEST(ThemeFile, EachSettingReachesTheLook)
{
    struct SettingCase {
        const char* name;
        const char* file;
        // A predicate rather than a whole expected Theme, so each row looks only at the fields its
        // setting touches.
        std::function<bool(const Theme&)> holds;
    };
    const SettingCase cases[] {
        { "border colour", "border = #ff0000", [](const Theme& t) { return t.look.border == Colour { 255, 0, 0, 255 }; } },
        { "border width", "border-width = 3", [](const Theme& t) { return t.look.borderWidth == 3; } },
        { "border width beyond the limit is ignored", "border-width = 50", [](const Theme& t) { return t.look.borderWidth == 1; } },
        { "client colour", "face = 1,2,3", [](const Theme& t) { return t.look.face == Colour { 1, 2, 3, 255 }; } },
        { "title colours", "title-top = #000010\ntitle-bottom = #000020",
            [](const Theme& t) { return t.look.titleTop.blue == 16 && t.look.titleBottom.blue == 32; } },
        { "title top alone gives a bottom to match", "title-top = #000010",
            [](const Theme& t) { return t.look.titleBottom.blue == 16; } },
        { "finish", "title-finish = Glossy", [](const Theme& t) { return t.look.titleFinish == TitleFinish::Glossy; } },
        { "unknown finish is ignored", "title-finish = shiny", [](const Theme& t) { return t.look.titleFinish == TitleFinish::Flat; } },
        { "corner radius", "corner-radius = 8", [](const Theme& t) { return t.look.cornerRadius == 8; } },
        { "caption font", "caption-font = DejaVu Serif", [](const Theme& t) { return t.look.captionFont == "DejaVu Serif"; } },
        { "caption size", "caption-size = 14", [](const Theme& t) { return t.look.captionPixelHeight == 14; } },
        { "caption size too small is ignored", "caption-size = 2", [](const Theme& t) { return t.look.captionPixelHeight == 11; } },
        { "caption not bold", "caption-bold = no", [](const Theme& t) { return !t.look.captionBold; } },
        { "caption colour, American spelling", "caption-color = #000000",
            [](const Theme& t) { return t.look.captionColour == Colour { 0, 0, 0, 255 }; } },
        { "button shape", "button-shape = round", [](const Theme& t) { return t.look.buttonShape == ButtonShape::Round; } },
        { "button face alone colours all buttons", "button-face = #010203",
            [](const Theme& t) {
                Colour c { 1, 2, 3, 255 };
                return t.look.closeFace == c && t.look.maximizeFace == c && t.look.minimizeFace == c;
            } },
        { "close face of its own", "button-face = #010203\nclose-face = #ff0000",
            [](const Theme& t) { return t.look.closeFace.red == 255 && t.look.maximizeFace.red == 1; } },
        { "maximise and minimise faces of their own", "button-face = #010203\nmaximize-face = #00ff00\nminimize-face = #0000ff",
            [](const Theme& t) {
                return t.look.maximizeFace == Colour { 0, 255, 0, 255 } && t.look.minimizeFace == Colour { 0, 0, 255, 255 }
                    && t.look.closeFace == Colour { 1, 2, 3, 255 };
            } },
        { "button symbol", "button-symbol = #0000ff", [](const Theme& t) { return t.look.buttonSymbol == Colour { 0, 0, 255, 255 }; } },
        { "minimum size", "minimum-size = 400 x 300", [](const Theme& t) { return t.minimum.width == 400 && t.minimum.height == 300; } },
        { "minimum size with a comma", "minimum-size = 400,300", [](const Theme& t) { return t.minimum.width == 400; } },
        { "minimum size of zero is ignored", "minimum-size = 0x300",
            [](const Theme& t) { return t.minimum.width == minimumSize(UIStyle::FromThemeFile).width; } },
        { "keys ignore letter case", "TITLE-TOP = #000010", [](const Theme& t) { return t.look.titleTop.blue == 16; } },
        { "values may be quoted", "caption-font = \"Sans Bold\"", [](const Theme& t) { return t.look.captionFont == "Sans Bold"; } },
        { "the last of a repeated key wins", "border-width = 2\nborder-width = 4", [](const Theme& t) { return t.look.borderWidth == 4; } },
        { "comments and sections are skipped", "# border-width = 2\n; border-width = 3\n[theme]\nborder-width = 5",
            [](const Theme& t) { return t.look.borderWidth == 5; } },
        { "CRLF lines and a byte-order mark", "\xEF\xBB\xBF" "border-width = 2\r\nface = #000000\r\n",
            [](const Theme& t) { return t.look.borderWidth == 2 && t.look.face == Colour { 0, 0, 0, 255 }; } },
        { "status strip colours", "status-face = #102030\nstatus-line = 1,2,3",
            [](const Theme& t) {
                return t.look.statusFace == Colour { 16, 32, 48, 255 } && t.look.statusLine == Colour { 1, 2, 3, 255 };
            } },
        { "a theme without them keeps DeepBlue's strip", "face = #102030\ntitle-top = #405060",
            [](const Theme& t) {
                // The face and title-top given in this row do not carry over to the strip, which
                // keeps DeepBlue's values.
                return t.look.statusFace == Colour { 232, 232, 232, 255 } && t.look.statusLine == Colour { 8, 18, 52, 255 };
            } },
        { "the strip's line alone keeps DeepBlue's face", "face = #102030\nstatus-line = #ff0000",
            [](const Theme& t) {
                return t.look.statusFace == Colour { 232, 232, 232, 255 } && t.look.statusLine == Colour { 255, 0, 0, 255 };
            } },
        { "a strip colour that cannot be read keeps DeepBlue's", "face = #102030\nstatus-face = navy",
            [](const Theme& t) { return t.look.statusFace == Colour { 232, 232, 232, 255 }; } },
        { "traffic-light symbols", "button-symbols = Traffic-Light",
            [](const Theme& t) { return t.look.buttonSymbols == ButtonSymbols::TrafficLight; } },
        { "unknown symbols are ignored", "button-symbols = mac",
            [](const Theme& t) { return t.look.buttonSymbols == ButtonSymbols::Windows; } },
    };
    // The row's name is printed on failure, because the predicate's false result says nothing by
    // itself.
    for (const auto& row : cases)
        EXPECT_TRUE(row.holds(parseThemeFile(row.file, kFolder))) << row.name;
}

// A picture value is a path relative to the launch folder, and backslashes are read as folder
// separators. An absolute path, a drive letter, or a '..' segment that climbs out of the folder
// leaves the field empty. A name that only starts with two dots is kept. A key whose state part is
// not known, such as close-glowing, sets no button picture.
TEST(ThemeFile, PicturesAreNamedRelativeToTheLaunchFolder)
{
    struct PictureCase {
        const char* line;
        std::function<const std::string&(const FrameLook&)> field;
        const char* path; // "" when refused
    };
    // Each accessor returns a reference to one field, so a single table can check a different
    // field on each row.
    auto left = [](const FrameLook& l) -> const std::string& { return l.pictures.left; };
    auto middle = [](const FrameLook& l) -> const std::string& { return l.pictures.middle; };
    auto right = [](const FrameLook& l) -> const std::string& { return l.pictures.right; };
    auto closeHover = [](const FrameLook& l) -> const std::string& {
        // Button pictures sit in a table indexed first by TitleButton, then by ButtonState, each
        // cast to size_t.
        return l.pictures.buttons[static_cast<size_t>(TitleButton::Close)][static_cast<size_t>(ButtonState::Hover)];
    };
    auto boxPressed = [](const FrameLook& l) -> const std::string& {
        return l.pictures.buttons[static_cast<size_t>(TitleButton::ControlBox)][static_cast<size_t>(ButtonState::Pressed)];
    };
    const PictureCase cases[] {
        { "title-left = left.png", left, "/media/disc/left.png" },
        { "title-left = theme\\left.png", left, "/media/disc/theme/left.png" },
        { "title-left = /etc/passwd", left, "" },
        { "title-left = ../outside.png", left, "" },
        { "title-left = a/../../outside.png", left, "" },
        { "title-left = C:\\left.png", left, "" },
        { "title-left = ..hidden.png", left, "/media/disc/..hidden.png" },
        { "title-middle = middle.png", middle, "/media/disc/middle.png" },
        { "title-right = right.png", right, "/media/disc/right.png" },
        { "close-hover = pics/close-hover.png", closeHover, "/media/disc/pics/close-hover.png" },
        { "control-box-pressed = box.png", boxPressed, "/media/disc/box.png" },
        { "close-glowing = x.png", closeHover, "" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.field(parseThemeFile(row.line, kFolder).look), row.path) << row.line;
}

// Each picture may have a sharper file beside it for screens of scale 2.
TEST(ThemeFile, EachPictureHasItsSharperFileBesideIt)
{
    struct Case {
        const char* line;
        std::function<const std::string&(const FrameLook&)> field;
        const char* path2x; // "" when there is no picture
    };
    auto left2x = [](const FrameLook& l) -> const std::string& { return l.pictures.left2x; };
    auto minimizeNormal2x = [](const FrameLook& l) -> const std::string& {
        return l.pictures.buttons2x[static_cast<size_t>(TitleButton::Minimize)][static_cast<size_t>(ButtonState::Normal)];
    };
    const Case cases[] {
        { "title-left = left.png", left2x, "/media/disc/left@2x.png" },
        { "title-left = theme.d\\left", left2x, "/media/disc/theme.d/left@2x" },
        { "title-left = left.tar.png", left2x, "/media/disc/left.tar@2x.png" },
        { "title-left = ../outside.png", left2x, "" },
        { "minimize-normal = pics/min.PNG", minimizeNormal2x, "/media/disc/pics/min@2x.PNG" },
        { "", left2x, "" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.field(parseThemeFile(row.line, kFolder).look), row.path2x) << row.line;
}

// Input that yields no usable setting must leave the look and the minimum size exactly as the
// neutral built-in ones. 'title-top = #12' shows that a colour cut short is refused, not read as
// far as it goes.
TEST(ThemeFile, WhatCannotBeReadKeepsTheNeutralLook)
{
    const Theme neutral { builtInLook(UIStyle::FromThemeFile), minimumSize(UIStyle::FromThemeFile) };
    // The garbage row passes its length, 12, so the string keeps its leading NUL byte instead of
    // ending there.
    const std::pair<const char*, std::string> cases[] {
        { "empty file", "" },
        { "only blanks and line ends", "  \n\r\n\t\n" },
        { "garbage bytes", std::string("\x00\xff\xfe=\x01=\n==\x80\x81", 12) },
        { "keys without values", "border\nface=\ntitle-top\n" },
        { "unknown keys", "colour-of-the-day = #ff0000\n" },
        { "truncated in the middle of a value", "title-top = #12" },
    };
    for (const auto& [name, file] : cases) {
        Theme theme = parseThemeFile(file, kFolder);
        EXPECT_EQ(theme.look, neutral.look) << name;
        EXPECT_EQ(theme.minimum.width, neutral.minimum.width) << name;
        EXPECT_EQ(theme.minimum.height, neutral.minimum.height) << name;
    }
}

// An unreadable value does not discard the lines before it: the top colour and the border width
// are kept. The cut-short bottom colour is treated as absent, so the bottom takes the top's value,
// as it does when title-top stands alone.
TEST(ThemeFile, APartialFileKeepsWhatItCouldRead)
{
    Theme theme = parseThemeFile("title-top = #336699\nborder-width = 2\ntitle-bottom = #33", kFolder);
    EXPECT_EQ(theme.look.titleTop, (Colour { 0x33, 0x66, 0x99, 255 }));
    EXPECT_EQ(theme.look.borderWidth, 2);
    EXPECT_EQ(theme.look.titleBottom, theme.look.titleTop) << "the unreadable bottom colour follows the top one";
}

// Theme pictures are read as every other file the program reads at start:
// only a file that can be opened (for the program's file system, a regular
// one), within the byte bound. Any other is left out of the look, so the part
// is drawn from the colours, and is named to the author; a missing one is
// left out without a word, as its "@2x" file is when there is none.
TEST(ThemeFile, PicturesThatCannotBeReadWithinTheBoundsAreLeftOut)
{
    const std::string folder(kFolder);
    const std::string small = "\x89PNG small";
    // One byte past the bound. The next row uses exactly the bound, which shows that the limit is
    // inclusive.
    const std::string pastTheBound(platform::kMaxFramePictureBytes + 1, 'x');
    struct PictureCase {
        const char* name;
        // The picture file, or nothing when it is not there.
        std::optional<std::string> contents;
        bool unreadable;
        bool kept;
        // The reason the author is told, or empty when nothing is said.
        std::string refusal;
    };
    const PictureCase cases[] = {
        { "a small picture is kept", small, false, true, "" },
        { "a picture of exactly the bound is kept", std::string(platform::kMaxFramePictureBytes, 'x'), false, true, "" },
        { "a picture past the byte bound is left out", pastTheBound, false, false, "larger than 8 MiB" },
        { "a picture that cannot be opened is left out", small, true, false, "Permission denied" },
        { "a missing picture is left out silently", std::nullopt, false, false, "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        testing::FakeFileSystem files;
        // Three keys name the same art.png, so a refusal must still appear only once, and the file
        // is read only once.
        files.setFile(folder + "scin.sui", "title-left = art.png\ntitle-middle = art.png\nclose-normal = art.png\n");
        // Unreadable takes precedence over contents. With neither, art.png does not exist in the
        // fake file system.
        if (row.unreadable)
            files.setUnreadableFile(folder + "art.png");
        else if (row.contents)
            files.setFile(folder + "art.png", *row.contents);
        std::vector<ThemePictureRefused> refused;
        // Refusals are collected through the last argument. The theme is still produced; only the
        // pictures are dropped from it.
        std::optional<Theme> theme = readThemeFile(files, folder + "scin.sui", kFolder, nullptr, &refused);
        ASSERT_TRUE(theme);
        const auto& pictures = theme->look.pictures;
        // A kept picture appears under its full path in all three fields, and a dropped one
        // appears as an empty string in each.
        std::string expected = row.kept ? folder + "art.png" : "";
        EXPECT_EQ(pictures.left, expected);
        EXPECT_EQ(pictures.middle, expected);
        EXPECT_EQ(pictures.buttons[size_t(TitleButton::Close)][size_t(ButtonState::Normal)], expected);
        EXPECT_EQ(pictures.left2x, "") << "there is no art@2x.png";
        EXPECT_EQ(files.readCount(folder + "art.png"), 1) << "a file three parts name is opened once";
        // Only the two rows with a named reason expect exactly one refusal, carrying the full path
        // and that reason. The kept pictures and the missing file expect none.
        if (row.refusal.empty()) {
            EXPECT_TRUE(refused.empty());
        } else {
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_EQ(refused[0].path, folder + "art.png");
            EXPECT_EQ(refused[0].reason, row.refusal);
        }
    }
}

}
}
