// Finding a file named by a menu written on Windows, where letter case does
// not count, on a file system where it does.

#include "fakes/FakeFileSystem.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qvz {
namespace {

// One path for platform::resolveWindowsCase to look up, with the path it should give back; an
// empty expected value means the lookup must fail.
struct ResolveRow {
    const char* name;
    const char* path;
    std::optional<std::string> expected;
};

// Each row depends on the files created in the test below. "/menu/setup.exe" folds onto both
// SETUP.EXE and Setup.exe, and "/menu/DOCS" folds onto both Docs and docs, so neither resolves. A
// component spelled exactly as listed is still used when another name also folds onto it.
const std::vector<ResolveRow> kResolutions {
    { "exact-file", "/menu/qvz.htm", "/menu/qvz.htm" },
    { "exact-folder", "/menu/Music", "/menu/Music" },
    { "file-in-other-case", "/menu/QVZ.HTM", "/menu/qvz.htm" },
    { "every-component-folded", "/MENU/music/THEME.ogg", "/menu/Music/Theme.OGG" },
    { "folder-in-other-case", "/menu/MUSIC", "/menu/Music" },
    { "exact-component-wins-over-folded", "/menu/Docs/GUIDE.TXT", "/menu/Docs/Guide.txt" },
    { "exact-folder-then-folded-file", "/menu/docs/GUIDE.TXT", "/menu/docs/guide.txt" },
    { "two-candidates-are-ambiguous", "/menu/setup.exe", std::nullopt },
    { "ambiguity-in-a-folder-on-the-way", "/menu/DOCS/guide.txt", std::nullopt },
    { "missing-in-any-case", "/menu/absent.htm", std::nullopt },
    { "missing-folder", "/menu/nowhere/qvz.htm", std::nullopt },
    { "file-used-as-folder", "/menu/QVZ.HTM/x", std::nullopt },
    { "unlistable-folder", "/menu/locked/A.TXT", std::nullopt },
    { "exact-inside-unlistable-folder", "/menu/locked/a.txt", "/menu/locked/a.txt" },
    { "non-ascii-letters-must-match", "/menu/ÉTÉ.HTM", std::nullopt },
    { "ascii-folded-around-non-ascii", "/menu/été.HTM", "/menu/été.htm" },
    { "repeated-and-trailing-slashes-kept", "/menu//MUSIC/", "/menu//Music/" },
    { "dot-components-kept", "/menu/./Music/../QVZ.htm", "/menu/./Music/../qvz.htm" },
    { "relative-from-the-current-folder", "MUSIC/theme.ogg", "Music/Theme.OGG" },
    { "empty", "", std::nullopt },
};

TEST(WindowsCase, OneEntryMatchingEachComponentWithoutRegardToCaseIsUsed)
{
    testing::FakeFileSystem files;
    // Only names matter here, so every file holds "x". The folders Music, Docs, docs and locked
    // exist because files lie in them.
    for (const char* path : { "/menu/qvz.htm", "/menu/Music/Theme.OGG", "/menu/SETUP.EXE", "/menu/Setup.exe",
             "/menu/Docs/Guide.txt", "/menu/docs/guide.txt", "/menu/été.htm", "/menu/locked/a.txt" })
        files.setFile(path, "x");
    // The folder still holds a.txt but cannot be listed, so only the exact spelling "a.txt" can be
    // found inside it.
    files.setUnlistableFolder("/menu/locked");
    // The row's name and path go into the failure message, so a failing row can be found in the
    // table.
    for (const auto& row : kResolutions)
        EXPECT_EQ(platform::resolveWindowsCase(files, row.path), row.expected) << row.name << ": " << row.path;
}

// Two names, and whether they should match once ASCII case is ignored.
struct CaseRow {
    const char* name;
    std::string a;
    std::string b;
    bool equal;
};

// Only ASCII letters fold: the bytes of other letters depend on an encoding
// that names do not carry.
const std::vector<CaseRow> kCases {
    { "same", "Setup.exe", "Setup.exe", true },
    { "ascii-case", "SETUP.EXE", "setup.exe", true },
    { "different-length", "setup.ex", "setup.exe", false },
    { "latin-1-capital-is-not-folded", "\xC9t\xE9", "\xE9t\xE9", false },
    { "utf-8-capital-is-not-folded", "\xC3\x89", "\xC3\xA9", false },
    { "at-and-backquote-are-not-letters", "@[", "`{", false },
    { "empty", "", "", true },
};

TEST(AsciiText, OnlyAsciiLettersMatchWithoutRegardToCase)
{
    for (const CaseRow& row : kCases) {
        // All three functions must agree on every row. The third adds "tail" after a, so b is
        // tested as a prefix: "SETUP.EXEtail" starts with "setup.exe", while "setup.extail" does
        // not start with "setup.exe".
        EXPECT_EQ(equalsIgnoringAsciiCase(row.a, row.b), row.equal) << row.name;
        EXPECT_EQ(asciiLowered(row.a) == asciiLowered(row.b), row.equal) << row.name;
        EXPECT_EQ(startsWithIgnoringAsciiCase(row.a + "tail", row.b), row.equal) << row.name;
    }
}

}
}
