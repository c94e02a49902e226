// The menu checker on small menu folders: for each, the problem lines it
// prints and its exit status. Also the two helpers it rests on: finding a
// file whose name differs only in letter case, and finding a page's links.

#include "check/MenuCheck.h"
#include "check/PageLinks.h"
#include "fakes/FakeFileSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qvz::check {
namespace {

using platform::MusicInfo;
using platform::MusicProbe;

// Every menu file is placed under this prefix, and the tests build full paths from it too, such as
// the path the music probe should see or the files given an execute bit. The trailing slash lets a
// relative name be appended directly.
constexpr const char* kFolder = "/menu/";

// A fake file system holding one menu folder. It also holds the sound font file at a fixed path,
// which the music test removes to stand for a machine without one.
struct Menu {
    testing::FakeFileSystem files;

    // Each key is a path relative to kFolder and may include subfolders, as in "music/theme.mid"
    // or "docs/guide.htm". Each value is the file's exact bytes, and an empty value gives an empty
    // file.
    explicit Menu(const std::map<std::string, std::string>& contents)
    {
        for (const auto& [name, bytes] : contents) {
            files.setFile(kFolder + name, bytes);
        }
        // The sound font MIDI music needs, as this machine has it.
        files.setFile("/usr/share/sounds/sf2/TimGM6mb.sf2", "");
    }
};

// Keeps only the report's problem lines so that summary and action lines do not enter the
// comparisons. The text is split at each newline, and the kept lines stay in report order, because
// the tests compare whole vectors.
std::vector<std::string> problemLines(const Report& report)
{
    std::vector<std::string> lines;
    std::string text = formatText(report);
    size_t start = 0;
    while (start < text.size()) {
        // The substring runs from start up to, but not including, the newline, and start then
        // moves past it.
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Matches the severity tag as the report prints it, between the location and the message,
        // with a colon and space on each side. A line that names one of these words elsewhere does
        // not count.
        if (line.find(": note: ") != std::string::npos || line.find(": warning: ") != std::string::npos
            || line.find(": error: ") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// An icon file of one 16 × 16 entry: a 32-bit bitmap with its mask.
const std::string kIcon = [] {
    // The length is given explicitly because the literal holds NUL bytes, which would end a plain
    // C string early.
    std::string file("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x68\x04\0\0\x16\0\0\0", 22);
    // These are the first 16 bytes of the bitmap header, again with an explicit length. The next
    // line pads it with zero bytes to 40.
    std::string header("\x28\0\0\0\x10\0\0\0\x20\0\0\0\1\0\x20\0", 16);
    header.resize(40, '\0');
    // After the header come 16 × 16 × 4 = 1024 pixel bytes and a 64-byte mask. The file is 22 + 40
    // + 1024 + 64 = 1150 bytes long. The "icon-damaged" row keeps only the first 100 bytes, which
    // stops inside the pixel data.
    return file + header + std::string(16 * 16 * 4, '\x7f') + std::string(16 * 4, '\0');
}();

// Links to page2.htm. The "clean" row supplies that page and its logo, so every link resolves and
// the report has no problem lines.
const std::string kPage = "<a href=\"page2.htm\">more</a>\n";

// One menu folder with what its check should produce. The files are relative to kFolder, the
// expected lines are in report order, and exitStatus is compared with exitStatus(report).
struct MenuRow {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> expected;
    int exitStatus;
};

// The exit status in these rows follows the worst problem line. It is 0 when there are only notes
// or no lines, 1 when a warning is the worst, and 2 when there is any error, as in "splash-traps",
// "links" and "no-start-page".
const std::vector<MenuRow> kMenus {
    { "clean",
        { { "autorun.inf", "[autorun]\nopen=qvzmenu\n\n[form]\nCaption=Menu\nscin=DeepBlue\n" },
            { "qvz.htm", kPage }, { "page2.htm", "<a href='qvz.htm'>back</a> <img src=\"logo.png\">" },
            { "logo.png", "" } },
        {}, 0 },
    { "no-settings-file",
        { { "qvz.htm", "" } },
        { "autorun.inf: note: not found: every setting takes its default",
            "autorun.inf: note: scin is absent: its default 'MacOs' matches no skin name ('MacOS' is one), so the skin is DeepBlue" },
        0 },
    { "size-custom-is-not-custorm",
        { { "autorun.inf", "[form]\nscin=WinXP\nsize=Custom\nsizeW=800\n" }, { "qvz.htm", "" } },
        { "autorun.inf:3: warning: size: 'Custom' is not 'Custorm' (spelt so, letter case counts): the window keeps its designed 672 \u00d7 489",
            "autorun.inf:4: note: sizeW is read only when size is Custorm: ignored" },
        1 },
    { "size-fullscreen-letter-case",
        { { "autorun.inf", "[form]\nscin=WinXP\nsize=fullscreen\n" }, { "qvz.htm", "" } },
        { "autorun.inf:3: warning: size: 'fullscreen' is not 'Fullscreen' (letter case counts): the window keeps its designed 672 \u00d7 489" },
        1 },
    { "words-are-not-booleans",
        { { "autorun.inf", "[form]\nUseSplash=yes\nscin=WinXP\n" }, { "qvz.htm", "" } },
        { "autorun.inf:2: warning: UseSplash: 'yes' reads as false (off): only numbers count, write 1 for on" }, 1 },
    { "skin-letter-case",
        { { "autorun.inf", "[form]\nscin=MacOs\n" }, { "qvz.htm", "" } },
        { "autorun.inf:2: warning: scin: 'MacOs' is not 'MacOS' (letter case counts): the skin stays DeepBlue" }, 1 },
    { "splash-traps",
        { { "autorun.inf", "[form]\nUseSplash=1\nEffect=12\nSw=640px\nscin=WinXP\n" }, { "qvz.htm", "" } },
        { "autorun.inf:3: warning: Effect 12 is outside 0 to 8: the splash uses 1 (Alpha) instead",
            "autorun.inf:4: warning: Sw: '640px' is not a whole number (words and trailing characters are not read), so Sw takes its default 300",
            "qvz_splash.jpg: error: the launcher shows the error box \"Cannot open file \"/menu/qvz_splash.jpg\". No such file or directory.\" and then its built-in picture" },
        2 },
    { "damaged-splash-picture",
        { { "autorun.inf", "[form]\nUseSplash=1\nscin=WinXP\n" }, { "qvz.htm", "" }, { "qvz_splash.jpg", "not a picture" } },
        { "qvz_splash.jpg: error: the launcher shows the error box \"JPEG error #53.\" and then its built-in picture" }, 2 },
    { "sections-and-keys",
        { { "autorun.inf", "Caption=Early\n[form]\nEfect=2\nCaption=One\ncaption=Two\nstray line\n[Form]\nmusic=1\n" },
            { "qvz.htm", "" } },
        { "autorun.inf: note: scin is absent: its default 'MacOs' matches no skin name ('MacOS' is one), so the skin is DeepBlue",
            "autorun.inf:1: warning: 'Caption' comes before any section header, so it belongs to no section: ignored",
            "autorun.inf:3: warning: unknown key 'Efect': ignored; did you mean 'Effect'?",
            "autorun.inf:5: warning: 'caption' repeats line 4: the first one wins, and this value 'Two' is ignored",
            "autorun.inf:6: warning: line not understood (no \"=\"): ignored",
            "autorun.inf:7: warning: section [Form] repeats line 2: the first one wins, and every setting in this one is ignored" },
        1 },
    { "no-form-section",
        { { "autorun.inf", "[autorun]\nopen=qvzmenu\n" }, { "qvz.htm", "" } },
        { "autorun.inf: warning: no [form] section: every setting takes its default",
            "autorun.inf: note: scin is absent: its default 'MacOs' matches no skin name ('MacOS' is one), so the skin is DeepBlue" },
        1 },
    { "encodings-are-notes",
        { { "autorun.inf", "\xEF\xBB\xBF[form]\r\nscin=WinXP\r\nCaption=Caf\xE9\r\n" }, { "qvz.htm", "" } },
        { "autorun.inf:1: note: starts with a UTF-8 byte-order mark, which is skipped",
            "autorun.inf:3: note: 'Caption': the value is not UTF-8 and is read as Windows-1252: 'Caf\u00e9'" },
        0 },
    { "links",
        { { "autorun.inf", "[form]\nscin=WinXP\n" },
            { "qvz.htm",
                "<a href=\"missing.pdf\">a</a>\n<a href=\"Setup.EXE\">b</a>\n<a href=\"../other/x.pdf\">c</a>\n"
                "<a href=\"file:///C:/Menu/doc.pdf\">d</a>\n<a href=\"/home/author/menu/e.pdf\">e</a>\n"
                "<a href=\"page2.HTM\">f</a>\n<a href=\"docs\\guide.htm\">g</a>\n" },
            { "SETUP.EXE", "MZ" }, { "page2.HTM", "" }, { "docs/guide.htm", "<a href=\"../qvz.htm\">back</a>" } },
        { "qvz.htm:1: error: 'missing.pdf': the target 'missing.pdf' is not there",
            "qvz.htm:2: warning: the target 'Setup.EXE' is found only as 'SETUP.EXE', with other letter case: the launcher finds it so, other programs may not; rename it to match",
            "qvz.htm:3: warning: '../other/x.pdf': leads outside the menu folder, which a disc or stick does not carry",
            "qvz.htm:3: error: '../other/x.pdf': the target '/other/x.pdf' is not there",
            "qvz.htm:4: error: 'file:///C:/Menu/doc.pdf': an absolute path into the machine the menu was made on: it is not there on any other machine",
            "qvz.htm:5: error: '/home/author/menu/e.pdf': an absolute path into the machine the menu was made on: it is not there on any other machine",
            "qvz.htm:6: warning: 'page2.HTM': its extension '.HTM' is not exactly '.htm', so the page is handed to the desktop's web browser instead of shown in the menu" },
        2 },
    { "theme-lines",
        { { "autorun.inf", "[form]\nscin=FromThemeFile\n" }, { "qvz.htm", "" },
            { "scin.sui", "# theme\nface = #ddd\nfrace = #fff\nborder-width = 99\njust words\n" } },
        { "scin.sui:3: warning: line not understood (unknown key): 'frace = #fff' is ignored",
            "scin.sui:4: warning: line not understood (a value that cannot be read): 'border-width = 99' is ignored",
            "scin.sui:5: warning: line not understood (no \"=\" in the line): 'just words' is ignored" },
        1 },
    { "theme-picture-past-the-byte-bound-named-twice",
        { { "autorun.inf", "[form]\nscin=FromThemeFile\n" }, { "qvz.htm", "" },
            { "scin.sui", "title-left = big.png\nclose-normal = big.png\ntitle-right = missing.png\n" },
            { "big.png", std::string(8 * 1024 * 1024 + 1, 'x') } },
        { "scin.sui: warning: the picture 'big.png' cannot be read (larger than 8 MiB): the launcher draws its part from the colours" },
        1 },
    { "delay-splash-past-a-minute",
        { { "autorun.inf", "[form]\nUseSplash=1\nDelaySplash=2147483647\nscin=WinXP\n" }, { "qvz.htm", "" } },
        { "autorun.inf:3: warning: DelaySplash 2147483647 is longer than the longest reveal: the splash is revealed over 60000 ms",
            "qvz_splash.jpg: error: the launcher shows the error box \"Cannot open file \"/menu/qvz_splash.jpg\". No such file or directory.\" and then its built-in picture" },
        2 },
    { "music",
        { { "autorun.inf", "[form]\nscin=WinXP\nmusic=1\nmusicfile=Music\\Theme.MID\n" }, { "qvz.htm", "" },
            { "music/theme.mid", "MThd" } },
        { "autorun.inf:4: warning: the music file 'Music/Theme.MID' is found only as 'music/theme.mid', with other letter case: the launcher finds it so, other programs may not; rename it to match" },
        1 },
    { "music-missing-and-mp3-link",
        { { "autorun.inf", "[form]\nscin=WinXP\nmusic=1\nmusicfile=theme.ogg\n" },
            { "qvz.htm", "<a href=\"song.mp3\">song</a>" }, { "song.mp3", "" } },
        { "autorun.inf:4: error: musicfile: 'theme.ogg' is not there: no music plays, and the launcher says nothing",
            "qvz.htm:1: note: 'song.mp3': an .mp3 link stops the background music for good" },
        2 },
    { "icon-in-other-letter-case",
        { { "autorun.inf", "[AUTORUN]\nICON=Pics\\SETUP.ico\n[form]\nscin=WinXP\n" }, { "qvz.htm", "" },
            { "pics/setup.ico", kIcon } },
        { "autorun.inf:2: warning: the icon 'Pics/SETUP.ico' is found only as 'pics/setup.ico', with other letter case: the launcher finds it so, other programs may not; rename it to match" },
        1 },
    { "icon-inside-a-program",
        { { "autorun.inf", "[autorun]\nopen=setup.exe\nicon=setup.exe,0\n[form]\nscin=WinXP\n" }, { "qvz.htm", "" } },
        { "autorun.inf:3: warning: icon: 'setup.exe,0' cannot be used (it names an icon inside a program, which cannot be read here): the windows carry the program's own icon; name an .ico, .png or .bmp file of the menu folder" },
        1 },
    { "icon-damaged",
        { { "autorun.inf", "[autorun]\nicon=setup.ico\n[form]\nscin=WinXP\n" }, { "qvz.htm", "" },
            { "setup.ico", kIcon.substr(0, 100) } },
        { "autorun.inf:2: warning: icon: 'setup.ico' cannot be used (its icon 1 (16 \u00d7 16): its pixel data is truncated): the windows carry the program's own icon; name an .ico, .png or .bmp file of the menu folder" },
        1 },
    { "no-start-page",
        { { "autorun.inf", "[form]\nscin=WinXP\n" } },
        { "qvz.htm: error: the start page is not there: the window says there is no menu here" }, 2 },
};

// Each row gets a new Menu, so no row sees another row's files. On a mismatch the whole formatted
// report is printed after the row's name.
TEST(CheckMenu, ReportsEachMenuFoldersProblems)
{
    for (const MenuRow& row : kMenus) {
        Menu menu(row.files);
        Report report = checkMenu(menu.files, nullptr);
        // Comparing vectors checks the count and the order of the problem lines as well as their
        // text.
        EXPECT_EQ(problemLines(report), row.expected) << row.name << "\n" << formatText(report);
        EXPECT_EQ(exitStatus(report), row.exitStatus) << row.name;
    }
}

// Answers for the one music file of a menu as GStreamer would; an empty
// answer stands for a machine without GStreamer.
class FakeMusicProbe final : public MusicProbe {
public:
    // The answer is fixed and given for every probe. When it is std::nullopt, the checker must
    // report that GStreamer is not installed.
    explicit FakeMusicProbe(std::optional<MusicInfo> answer)
        : m_answer(std::move(answer))
    {
    }
    // Records each path asked about, so the test can check that the checker probes exactly once
    // and with the full path. The answer is returned unchanged each time.
    std::optional<MusicInfo> probe(const platform::Track& track) override
    {
        probed.push_back(track.path);
        return m_answer;
    }
    // Public so the test can read it after checkMenu returns.
    std::vector<std::string> probed;

private:
    std::optional<MusicInfo> m_answer;
};

// One music file and what GStreamer says of it. The file's bytes are what the checker judges the
// format from.
struct MusicRow {
    const char* name;
    std::string fileName;
    std::string bytes;
    // Per the kMusicAnswers rows, the first value is the length in milliseconds, or nothing when
    // it is not known. The second is GStreamer's error text, which is empty when the file plays.
    std::optional<MusicInfo> answer;
    // When false, the test removes the sound font file before checking.
    bool soundFont;
    // The report's music line, or empty when it has none.
    std::string action;
    std::vector<std::string> expected;
};

// The length is explicit because the string holds NUL bytes. The rows give it as the first bytes
// of each WAV file.
const std::string kWavHead = std::string("RIFF\0\0\0\0WAVEfmt ", 16);

// Lengths in milliseconds become minutes and seconds, rounded to the nearest second. So 150500 ms
// (150.5 s) shows as "2:31", 3725000 ms (3725 s) as "1:02:05", 62000 ms as "1:02", and 400 ms as
// "under a second". An empty error string means the file plays. The text file named .ogg gets no
// Music line and only one warning. The MIDI row without a sound font reports the missing font, not
// GStreamer's error.
const std::vector<MusicRow> kMusicAnswers {
    { "length-rounded-to-the-second", "music/theme.ogg", "OggS", MusicInfo { 150500, "" }, true,
        "Music: music/theme.ogg, Ogg, 2:31: loops without a gap", {} },
    { "an-hour-or-more", "theme.wav", kWavHead, MusicInfo { 3725000, "" }, true,
        "Music: theme.wav, WAV, 1:02:05: loops without a gap", {} },
    { "under-a-second", "theme.wav", kWavHead, MusicInfo { 400, "" }, true,
        "Music: theme.wav, WAV, under a second: loops without a gap", {} },
    { "no-length-known", "theme.ogg", "OggS", MusicInfo { std::nullopt, "" }, true,
        "Music: theme.ogg, Ogg: loops without a gap", {} },
    { "unknown-format-gstreamer-plays", "theme.xm", "Extended Module", MusicInfo { 62000, "" }, true,
        "Music: theme.xm, a format GStreamer plays here, 1:02; whether it loops without a gap is not known", {} },
    { "text-named-ogg-gets-one-warning", "theme.ogg", "just text", MusicInfo { std::nullopt, "Could not determine type of stream." },
        true, "",
        { "autorun.inf:4: warning: musicfile: GStreamer on this machine cannot play 'theme.ogg': \"Could not determine type of stream.\"; the launcher shows this in an error box at start" } },
    { "known-format-gstreamer-fails", "theme.ogg", "OggS", MusicInfo { std::nullopt, "Your GStreamer installation is missing a plug-in." },
        true, "Music: theme.ogg, Ogg: loops without a gap",
        { "autorun.inf:4: warning: musicfile: GStreamer on this machine cannot play 'theme.ogg': \"Your GStreamer installation is missing a plug-in.\"; the launcher shows this in an error box at start" } },
    { "midi-without-sound-font-warned-once", "theme.mid", "MThd", MusicInfo { std::nullopt, "Could not initialise the synthesiser." },
        false, "Music: theme.mid, MIDI, played with a General MIDI sound font",
        { "autorun.inf:4: warning: MIDI music needs a General MIDI sound font, and this machine has none in /usr/share/sounds/sf3 or sf2 (package timgm6mb-soundfont): no music plays here" } },
    { "midi-in-a-riff-wrapper", "theme.rmi", std::string("RIFF\0\0\0\0RMIDdata", 16), MusicInfo { 62000, "" }, true,
        "Music: theme.rmi, MIDI, 1:02, played with a General MIDI sound font", {} },
    { "no-gstreamer", "theme.ogg", "OggS", std::nullopt, true, "Music: theme.ogg, Ogg: loops without a gap",
        { "autorun.inf:4: note: musicfile: GStreamer is not installed on this machine, so whether it plays 'theme.ogg' was not tried; the launcher says so in an error box at start" } },
    { "no-gstreamer-unknown-format", "theme.xm", "Extended Module", std::nullopt, true, "",
        { "autorun.inf:4: warning: musicfile: the format of 'theme.xm' is not recognised from its first bytes; if it cannot be played the launcher shows an error box at start",
            "autorun.inf:4: note: musicfile: GStreamer is not installed on this machine, so whether it plays 'theme.xm' was not tried; the launcher says so in an error box at start" } },
};

TEST(CheckMenu, ReportsWhatGStreamerMakesOfTheMusic)
{
    for (const MusicRow& row : kMusicAnswers) {
        Menu menu({ { "autorun.inf", "[form]\nscin=WinXP\nmusic=1\nmusicfile=" + row.fileName + "\n" }, { "qvz.htm", "" },
            { row.fileName, row.bytes } });
        // Leaves the machine without the sound font for the MIDI row, whose GStreamer answer is an
        // error.
        if (!row.soundFont)
            menu.files.removeFile("/usr/share/sounds/sf2/TimGM6mb.sf2");
        FakeMusicProbe probe(row.answer);
        // The probe is passed as the third argument. The other tests pass none and get no
        // GStreamer lines.
        Report report = checkMenu(menu.files, nullptr, &probe);
        // The probe must be asked exactly once, with the full path under kFolder, even when its
        // answer is a failure or no GStreamer at all.
        EXPECT_EQ(probe.probed, std::vector<std::string> { kFolder + row.fileName }) << row.name;
        std::string action;
        // Keeps the last line starting "Music: ". When the report has none, action stays empty,
        // which is what rows with an empty action expect.
        for (const std::string& line : report.actions) {
            if (line.starts_with("Music: "))
                action = line;
        }
        EXPECT_EQ(action, row.action) << row.name;
        EXPECT_EQ(problemLines(report), row.expected) << row.name << "\n" << formatText(report);
    }
}

// One autorun.inf text with the line its Caption value should be read from.
struct SettingsLineRow {
    const char* name;
    std::string settings;
    // The report's Caption line, which names the line the value was read from.
    std::string captionAction;
    std::vector<std::string> expected;
};

// The checker lists autorun.inf with the launcher's own reader, so the line
// it names and the problems it reports hold for what the launcher reads.
const std::vector<SettingsLineRow> kSettingsLines {
    { "blank-run-before-the-header", std::string(70000, ' ') + "[form]\nCaption=Hello\nscin=WinXP\n",
        "Caption (line 2): 'Hello' -> title 'Hello'", {} },
    { "blank-run-longer-than-a-line", "[form]\n" + std::string(70000, ' ') + "Caption=Hello\nscin=WinXP\n",
        "Caption (line 2): 'Hello' -> title 'Hello'", {} },
    { "cr-lf-ends-one-line", "[form]\r\n\r\nCaption=Hello\r\nscin=WinXP\r\n",
        "Caption (line 3): 'Hello' -> title 'Hello'", {} },
    { "nul-ends-a-line", std::string("[form]\0Caption=Hello\0scin=WinXP", 32), "Caption (line 2): 'Hello' -> title 'Hello'", {} },
    { "header-cut-off-a-long-line", "[form]\nscin=WinXP\n" + std::string(70000, 'x') + "[x]\nCaption=Hello\n",
        "Caption (line 4): 'Hello' -> title 'Hello'",
        { "autorun.inf:3: warning: line not understood (no \"=\"): ignored" } },
};

TEST(CheckMenu, NamesTheLinesTheLauncherReads)
{
    for (const SettingsLineRow& row : kSettingsLines) {
        // Only autorun.inf and an empty start page, so no link or music line can enter the report.
        Menu menu({ { "autorun.inf", row.settings }, { "qvz.htm", "" } });
        Report report = checkMenu(menu.files, nullptr);
        std::string caption;
        // Keeps the last action line that starts with "Caption". It stays empty if there is none,
        // which would fail the comparison.
        for (const std::string& line : report.actions) {
            if (line.starts_with("Caption"))
                caption = line;
        }
        EXPECT_EQ(caption, row.captionAction) << row.name;
        EXPECT_EQ(problemLines(report), row.expected) << row.name << "\n" << formatText(report);
        EXPECT_EQ(exitStatus(report), row.expected.empty() ? 0 : 1) << row.name;
    }
}

// What the launcher does with each linked program, on every medium: run it
// directly, through its interpreter or the dynamic loader where the medium
// keeps no execute bits, or show an error box.
TEST(CheckMenu, SaysHowEachLinkedProgramStarts)
{
    // One link per line, so the link to names[n] is on line n + 1 of qvz.htm, matching "qvz.htm:1"
    // to "qvz.htm:8" in the expected lines.
    std::string page;
    const std::vector<std::string> names { "run.sh", "plain.sh", "prog", "broken.sh", "long.sh", "long-x.sh", "win.sh", "sparc" };
    for (const std::string& name : names)
        page += "<a href=\"" + name + "\"></a>\n";
    // The first line is 10 + 300 = 310 characters before its newline, which is over the
    // 256-character limit the report names.
    const std::string longLine = "#!/bin/sh " + std::string(300, 'a') + "\n";
    // Pairs with the same contents differ only in their execute bit. plain.sh and win.sh both end
    // their first line in CR LF, but only the executable win.sh is reported for its Windows line
    // end. long.sh cannot start, while long-x.sh runs and only gets a warning.
    Menu menu({ { "autorun.inf", "[form]\nscin=WinXP\n" }, { "qvz.htm", page }, { "run.sh", "#!/bin/sh\n" },
        { "plain.sh", "#!/bin/sh\r\n" }, { "prog", "\x7f" "ELF\2\1" }, { "broken.sh", "#!/usr/bin/qvz-missing\n" },
        { "long.sh", longLine }, { "long-x.sh", longLine }, { "win.sh", "#!/bin/sh\r\n" },
        // A big-endian 32-bit ELF header whose e_machine is 2: SPARC.
        { "sparc", std::string("\x7f" "ELF\1\2\1", 7) + std::string(11, '\0') + std::string("\0\2", 2) } });
    // Gives the interpreter and the dynamic loader ELF contents so the checker finds them on this
    // system. /usr/bin/qvz-missing is never created, so broken.sh's interpreter is reported
    // missing.
    for (const char* program : { "/bin/sh", "/lib64/ld-linux-x86-64.so.2" })
        menu.files.setFile(program, "\x7f" "ELF\2\1");
    // Only these five get an execute bit. plain.sh, long.sh and sparc stay without one.
    for (const char* name : { "run.sh", "prog", "broken.sh", "long-x.sh", "win.sh" })
        menu.files.setExecutable(kFolder + std::string(name));
    Report report = checkMenu(menu.files, nullptr);

    // Per-link action lines are indented by two spaces and start with the page and line number.
    std::vector<std::string> actions;
    for (const std::string& line : report.actions) {
        if (line.starts_with("  qvz.htm:"))
            actions.push_back(line);
    }
    EXPECT_EQ(actions, (std::vector<std::string> {
        "  qvz.htm:1: run.sh -> run as a program, directly",
        "  qvz.htm:2: plain.sh -> run through its interpreter /bin/sh (the file has no execute bit)",
        "  qvz.htm:3: prog -> run as a program, directly",
        "  qvz.htm:4: broken.sh -> nothing runs (its interpreter /usr/bin/qvz-missing is missing)",
        "  qvz.htm:5: long.sh -> nothing runs (its first line is longer than 256 characters)",
        "  qvz.htm:6: long-x.sh -> run as a program, directly",
        "  qvz.htm:7: win.sh -> run through its interpreter /bin/sh (its first line ends in a Windows line end)",
        "  qvz.htm:8: sparc -> run as a program, directly, where the computer is of its kind (SPARC)",
    }));
    // run.sh and prog, which run directly here, get notes about media without execute bits. The
    // interpreter named in each note is the one its first line gives, or the dynamic loader for
    // the ELF file.
    EXPECT_EQ(problemLines(report), (std::vector<std::string> {
        "qvz.htm:1: note: 'run.sh': a FAT stick or a disc without Rock Ridge keeps no execute bits: there the launcher runs it through its interpreter /bin/sh",
        "qvz.htm:3: note: 'prog': a FAT stick or a disc without Rock Ridge keeps no execute bits: there the launcher runs it through the dynamic loader /lib64/ld-linux-x86-64.so.2",
        "qvz.htm:4: error: 'broken.sh': its interpreter '/usr/bin/qvz-missing' is not on this system: the launcher shows an error box instead of running it",
        "qvz.htm:5: error: 'long.sh': no execute bit, and its first line is longer than 256 characters: the launcher shows an error box instead of running it",
        "qvz.htm:6: warning: 'long-x.sh': where a medium keeps no execute bits (a FAT stick, a disc without Rock Ridge) it cannot start: its first line is longer than 256 characters",
        "qvz.htm:7: note: 'win.sh': its first line ends in a Windows line end (CR LF), which the system reads as part of the interpreter's name: only the launcher starts it, through its interpreter /bin/sh; a file manager or a terminal cannot",
        "qvz.htm:8: warning: 'sparc': it is a program for another kind of computer (SPARC): elsewhere the launcher shows an error box instead of running it",
    })) << formatText(report);

    // Marks the folder as mounted noexec and checks again on the same files. A program that ran
    // directly before now gets an error box.
    menu.files.setNoexecMedium(kFolder);
    Report noexec = checkMenu(menu.files, nullptr);
    // ASSERT stops the test before front() is called on an empty vector, which would be undefined
    // behaviour.
    ASSERT_FALSE(problemLines(noexec).empty());
    EXPECT_EQ(problemLines(noexec).front(),
        "qvz.htm:1: error: 'run.sh': the launcher shows the error box \"Cannot start \"run.sh\": the medium does not allow programs to run (mounted noexec).\"");
}

// qvz.htm links to a.htm and b.htm, a.htm links to b.htm and back to qvz.htm, and b.htm has one
// link. That gives 3 pages, each read once, and 2 + 2 + 1 = 5 links. unreached.htm is linked from
// nowhere, so its missing gone.pdf is never reported.
TEST(CheckMenu, FollowsPagesReachableFromTheStartPageOnce)
{
    Menu menu({ { "autorun.inf", "[form]\nscin=WinXP\n" }, { "qvz.htm", "<a href=a.htm></a><a href=b.htm></a>" },
        { "a.htm", "<a href=b.htm></a><a href=qvz.htm></a>" }, { "b.htm", "<a href=\"a.htm#top\"></a>" },
        { "unreached.htm", "<a href=gone.pdf></a>" } });
    Report report = checkMenu(menu.files, nullptr);
    EXPECT_EQ(report.pages, 3);
    EXPECT_EQ(report.links, 5);
    // "a.htm#top" has the extension ".htm#top", so the desktop gets it.
    EXPECT_EQ(problemLines(report),
        std::vector<std::string> { "b.htm:1: warning: 'a.htm#top': its extension '.htm#top' is not exactly '.htm', so the page is handed to the desktop's web browser instead of shown in the menu" });
}

// Each deeper path is marked as the same file as /menu/page.htm, and the identity callback lets
// the checker see that. Only qvz.htm and page.htm are followed, each with one link, which gives 2
// pages and 2 links.
TEST(CheckMenu, FollowsEachPageBehindAFolderThatLinksBackOnce)
{
    // "loop" links to the menu folder itself, so "loop/page.htm",
    // "loop/loop/page.htm" and so on are all page.htm, and each links on.
    const std::string page = "<a href=\"loop/page.htm\"></a>";
    Menu menu({ { "autorun.inf", "[form]\nscin=WinXP\n" }, { "qvz.htm", page }, { "page.htm", page } });
    std::string path = "/menu/page.htm";
    for (int depth = 1; depth <= 5; ++depth) {
        // Inserts "loop/" just before "page.htm". Depth 1 gives /menu/loop/page.htm, depth 2 gives
        // /menu/loop/loop/page.htm, and so on up to five "loop/" parts.
        path.insert(path.size() - std::string("page.htm").size(), "loop/");
        menu.files.setFile(path, page);
        menu.files.setSameFile(path, "/menu/page.htm");
    }
    // The fourth argument maps a path to the fake file system's identity for it.
    Report report = checkMenu(menu.files, nullptr, nullptr, [&](const std::string& file) { return menu.files.identity(file); });
    EXPECT_EQ(report.pages, 2) << formatText(report);
    EXPECT_EQ(report.links, 2);
}

TEST(PageLinks, FindsHrefAndSrcWithTheirLines)
{
    std::vector<PageLink> links = extractLinks("<html>\n<!-- <a href=\"commented.htm\"> -->\n"
                                               "<A HREF = 'one.htm' >\n<img\n src=pic.png>\n"
                                               "<script>var s = '<a href=\"no.htm\">';</script>\n"
                                               "<a href=\"x.pdf?a=1&amp;b=2\">\n<iframe src=frame.htm></iframe>");
    // ASSERT stops the test before the indexing below can run past the end.
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].target, "one.htm");
    EXPECT_EQ(links[0].line, 3);
    EXPECT_TRUE(links[0].navigates);
    EXPECT_EQ(links[1].target, "pic.png");
    EXPECT_EQ(links[1].line, 5);
    EXPECT_FALSE(links[1].navigates);
    // The "&amp;" entity in the attribute is decoded to "&".
    EXPECT_EQ(links[2].target, "x.pdf?a=1&b=2");
    EXPECT_EQ(links[2].line, 7);
    EXPECT_EQ(links[3].target, "frame.htm");
    EXPECT_TRUE(links[3].navigates);
}

}
}
