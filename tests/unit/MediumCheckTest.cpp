// The checker's warnings about what a menu's files meet on discs and sticks:
// names a plain ISO 9660 disc cuts (8.3, one dot, letters, digits and "_",
// one letter case), folders deeper than it holds, and a missing autorun.sh.

#include "check/MenuCheck.h"
#include "fakes/FakeFileSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qvz::check {
namespace {

// Builds small menus in a fake file system under one folder, runs the menu checker with its medium
// traps on, and compares its findings, rendered as text lines, with each row's expected lines. A
// menu of short lower-case linked names with an autorun script expects nothing. Every other row
// expects one line for each file a plain disc or stick would mishandle, or one line for the
// missing script. The last test leaves the traps at the checker's default and expects no finding
// at all.
constexpr const char* kFolder = "/menu/";
const std::string kSettings = "[form]\nscin=WinXP\n";
const std::string kAutorun = "#!/bin/sh\n";

// Writes every entry under the menu folder, checks the menu, and renders each finding as
// 'file:line: severity: text', dropping ':line' when the line is 0, as it is in every expected
// line here.
std::vector<std::string> mediumLines(const std::map<std::string, std::string>& contents)
{
    testing::FakeFileSystem files;
    for (const auto& [name, bytes] : contents)
        files.setFile(kFolder + name, bytes);
    Report report = checkMenu(files, nullptr, nullptr, {}, MediaTraps::Checked);
    std::vector<std::string> lines;
    for (const Finding& finding : report.findings)
        lines.push_back(finding.file + (finding.line ? ":" + std::to_string(finding.line) : "") + ": "
            + (finding.severity == Severity::Note ? "note" : finding.severity == Severity::Warning ? "warning" : "error") + ": "
            + finding.text);
    return lines;
}

// Tail of the warning for a name the disc changes so that the launcher misses the file; the
// letter-case row and the splash row end differently.
const std::string kCut = ", where the launcher does not find it: keep to 8.3 names of lower-case letters, digits and '_', "
                         "or write discs with Rock Ridge or Joliet (qvzmenu-make-medium does)";
// Head of each renamed-file finding; the disc's form of the name goes, quoted, between this and
// the tail.
const std::string kDisc = "a plain ISO 9660 disc (without Rock Ridge or Joliet) shows it as ";

struct MediumRow {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> expected;
};

// 'Not Linked.txt' gets no warning, so only files the menu links are judged, and 'Read Me.pdf',
// linked both plainly and as 'Read%20Me.pdf', is warned about once. The disc form lowers the case,
// turns spaces and every dot but a file's last into '_', and keeps eight letters before the dot,
// as 'installation.pdf' becoming 'installa.pdf' shows. A name that differs only in letter case
// gets just a note. Seven folders below the menu pass, and the file eight deep warns.
const std::vector<MediumRow> kMedia {
    { "short-lower-case-names-and-autorun-script",
        { { "autorun.inf", kSettings }, { "autorun.sh", kAutorun },
            { "qvz.htm", "<a href='page2.htm'>on</a> <a href='docs/guide.pdf'>guide</a> <a href='page2.htm'>again</a>" },
            { "page2.htm", "" }, { "docs/guide.pdf", "" }, { "Not Linked.txt", "" } },
        {} },
    { "no-autorun-script",
        { { "autorun.inf", kSettings }, { "qvz.htm", "" } },
        { "autorun.sh: warning: not there: a desktop's autorun prompt and 'Start menu.desktop' have nothing to start, "
          "and on a FAT stick or a disc without Rock Ridge nothing else starts the launcher (copy it from the example menu)" } },
    { "long-dotted-and-spaced-names-once-each",
        { { "autorun.inf", kSettings }, { "autorun.sh", kAutorun },
            { "qvz.htm",
                "<a href='Read Me.pdf'>a</a> <a href='setup.v2.sh'>b</a> <a href='manuals/installation.pdf'>c</a>"
                "<img src='Read%20Me.pdf'> <a href='caf\xC3\xA9.htm'>d</a> <a href='Docs.v2/x.htm'>e</a>" },
            { "Read Me.pdf", "" }, { "setup.v2.sh", "#!/bin/sh\n" }, { "manuals/installation.pdf", "" },
            { "caf\xC3\xA9.htm", "" }, { "Docs.v2/x.htm", "" } },
        { "Read Me.pdf: warning: " + kDisc + "'read_me.pdf'" + kCut,
            "setup.v2.sh: warning: " + kDisc + "'setup_v2.sh'" + kCut,
            "manuals/installation.pdf: warning: " + kDisc + "'manuals/installa.pdf'" + kCut,
            "caf\xC3\xA9.htm: warning: " + kDisc + "'caf_.htm'" + kCut,
            "Docs.v2/x.htm: warning: " + kDisc + "'docs_v2/x.htm'" + kCut } },
    { "letter-case-only-is-found-by-the-launcher",
        { { "autorun.inf", kSettings }, { "autorun.sh", kAutorun }, { "qvz.htm", "<a href='Guide.PDF'>guide</a>" },
            { "Guide.PDF", "" } },
        { "Guide.PDF: note: " + kDisc + "'guide.pdf': the launcher finds it so, other programs looking for 'Guide.PDF' may not; "
          "a lower-case name avoids that" } },
    { "the-launchers-own-splash-name",
        { { "autorun.inf", "[form]\nscin=WinXP\nUseSplash=1\n" }, { "autorun.sh", kAutorun }, { "qvz.htm", "" },
            { "qvz_splash.jpg", "" } },
        { "qvz_splash.jpg: note: " + kDisc + "'qvz_spla.jpg', where the launcher does not find it: write discs with Rock Ridge or Joliet "
          "(qvzmenu-make-medium does)" } },
    { "seven-folders-deep-is-kept-eight-is-not",
        { { "autorun.inf", kSettings }, { "autorun.sh", kAutorun },
            { "qvz.htm", "<a href='a/b/c/d/e/f/g/seven.htm'>7</a> <a href='a/b/c/d/e/f/g/h/eight.htm'>8</a>" },
            { "a/b/c/d/e/f/g/seven.htm", "" }, { "a/b/c/d/e/f/g/h/eight.htm", "" } },
        { "a/b/c/d/e/f/g/h/eight.htm: warning: lies 8 folders deep: a plain ISO 9660 disc holds 7 below its root, and programs "
          "that keep to it move deeper folders or refuse them; keep the menu's files shallower" } },
};

TEST(MediumCheck, WarnsAboutWhatTheMenusFilesMeetOnMedia)
{
    for (const MediumRow& row : kMedia) {
        std::vector<std::string> lines = mediumLines(row.files);
        // Only the medium's findings: the splash row's empty picture is the
        // splash check's business.
        std::erase_if(lines, [](const std::string& line) { return line.find("JPEG") != std::string::npos || line.find("the picture") != std::string::npos; });
        // The whole list is compared, so an extra, a missing or a reordered finding fails the row.
        EXPECT_EQ(lines, row.expected) << row.name;
    }
}

// Without the MediaTraps argument, neither the spaced name nor the missing autorun.sh is reported.
TEST(MediumCheck, IsLeftOutUnlessAsked)
{
    testing::FakeFileSystem files;
    files.setFile(std::string(kFolder) + "autorun.inf", kSettings);
    files.setFile(std::string(kFolder) + "qvz.htm", "<a href='Read Me.pdf'>a</a>");
    files.setFile(std::string(kFolder) + "Read Me.pdf", "");
    EXPECT_TRUE(checkMenu(files, nullptr).findings.empty());
}

}
}
