/*
 * Tests for the launcher's settings layer: where the settings file sits beside the executable, how
 * the window title and error-box text are made, how integers are parsed, and how a profile lookup
 * finds, trims, cuts and converts a value. A line listing is checked against that lookup, [form]
 * values are checked against the decisions made from them, and SettingsReader is checked reading
 * through FakeFileSystem. FakeFileSystem stands in for the disk: tests give it an executable path,
 * file contents or an unreadable file, then ask how often and how much it was read. Most tests are
 * tables of rows run under SCOPED_TRACE, so a failure names its row.
 */
#include "settings/LaunchSettings.h"
#include "settings/MenuFolder.h"
#include "settings/SettingsText.h"

#include "fakes/FakeFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;
using qvz::findProfileValue;
using qvz::testing::FakeFileSystem;

namespace {

// The 32-bit bounds serve as parse results at the edges of the range and as effect settings that
// lie outside the list.
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// Reserving once avoids regrowth for long texts. With a two-byte piece such as "é", repeated("é",
// 1023) gives 2046 bytes, so a row's length in characters is not its length in bytes.
std::string repeated(std::string_view piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The value of key "v" when the file's "form" section holds v=<rawValue>.
std::optional<std::string> formValue(const std::string& rawValue)
{
    // Puts the raw text in a one-key file so the value tests exercise only trimming, cutting and
    // conversion. The newline ends the value, so the raw text's own trailing blanks still reach
    // the trimming rules.
    return findProfileValue("[form]\nv=" + rawValue + "\n", "form", "v");
}

TEST(LaunchFolder, IsTheExecutablesFolderWithItsSeparator)
{
    struct Row {
        const char* name;
        std::string executablePath;
        std::string folder;
        std::string settingsFile;
    };
    const Row rows[] = {
        { "folder on a medium", "/media/disc/start", "/media/disc/", "/media/disc/autorun.inf" },
        { "executable at the root", "/start", "/", "/autorun.inf" },
        { "dots in folder names", "/media/my.disc/start.bin", "/media/my.disc/", "/media/my.disc/autorun.inf" },
        { "no folder at all", "start", "", "autorun.inf" },
    };
    // A fresh FakeFileSystem per row keeps one row's executable path from leaking into the next.
    // The rows expect the folder to be the path up to and including its last '/', or empty when
    // there is none, with "autorun.inf" appended to it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeFileSystem files;
        files.setExecutablePath(row.executablePath);
        EXPECT_EQ(qvz::launchFolder(files), row.folder);
        EXPECT_EQ(qvz::settingsPath(files), row.settingsFile);
    }
}

TEST(LaunchFolder, FollowsTheExecutablePathOnEveryCall)
{
    // Changing the path between two calls must change the result, so launchFolder may not keep the
    // first answer.
    FakeFileSystem files;
    files.setExecutablePath("/media/first/start");
    EXPECT_EQ(qvz::launchFolder(files), "/media/first/");
    files.setExecutablePath("/media/second/start");
    EXPECT_EQ(qvz::launchFolder(files), "/media/second/");
}

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstDotWithTheRestInLowerCase)
{
    struct Row {
        const char* name;
        std::string_view executablePath;
        std::string_view title;
    };
    // Trace of the first row: the file name "START.EXE" is cut at its first dot to "START", and
    // everything after the first letter is lowered, giving "Start". The ÄRGER row expects bytes
    // outside ASCII to stay as they are, and a leading dot leaves nothing before the cut.
    const Row rows[] = {
        { "capitals after the first letter are lowered", "/media/x/START.EXE", "Start" },
        { "the first letter keeps its case", "/a/qvzmenu", "qvzmenu" },
        { "a capital first letter stays", "/a/Qvzmenu", "Qvzmenu" },
        { "the name ends at its first dot", "/a/my.menu.bin", "my" },
        { "dots in folder names play no part", "/a.b/MENU", "Menu" },
        { "non-ASCII letters are left alone", "/a/ÄRGER.bin", "Ärger" },
        { "a name starting with a dot gives nothing", "/a/.hidden", "" },
        { "a bare file name", "START", "Start" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qvz::applicationTitle(row.executablePath), row.title);
    }
}

TEST(ErrorBoxText, AppendsAFullStopOnlyAfterCharactersSortingAfterIt)
{
    struct Row {
        const char* name;
        std::string message;
        std::string text;
    };
    // The rows expect a full stop only when the last byte sorts after '.' itself: '!', ')' and '-'
    // sort before it, while letters, digits and '/' sort after. The UTF-8 row expects a byte above
    // 0x7F to count as sorting after, as an unsigned value would. An empty message gets no stop at
    // all.
    const Row rows[] = {
        { "ends with a full stop", "Cannot open file.", "Cannot open file." },
        { "ends with an exclamation mark, which sorts before", "Cannot open file!", "Cannot open file!" },
        { "ends with a closing parenthesis, which sorts before", "Cannot open (x)", "Cannot open (x)" },
        { "ends with a hyphen, which sorts before", "Cannot open -", "Cannot open -" },
        { "ends with a letter", "Cannot open file", "Cannot open file." },
        { "ends with a digit", "Error 404", "Error 404." },
        { "ends with a slash, which sorts after", "Cannot open /media/", "Cannot open /media/." },
        { "ends with a UTF-8 byte", "Datei fehlt: ö", "Datei fehlt: ö." },
        { "empty message stays empty", "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qvz::errorBoxText(row.message), row.text);
    }
}

TEST(ParseInteger, AcceptsSignedDecimalAndHexadecimalOnly)
{
    struct Row {
        const char* name;
        std::string_view text;
        std::optional<int32_t> value;
    };
    // The accepted forms are an optional sign with decimal digits, or "$", "0x" or "0X" followed
    // by hex digits with no sign. Hex is read as a 32-bit pattern, so $80000000 is kMinInt and
    // $FFFFFFFF is -1. Leading zeros are not counted toward overflow, and any other byte,
    // including a blank or a NUL, makes the whole text no number.
    const Row rows[] = {
        { "zero", "0", 0 },
        { "plain digits", "8", 8 },
        { "plus sign", "+8", 8 },
        { "minus sign", "-8", -8 },
        { "negative zero", "-0", 0 },
        { "leading zeros", "0012", 12 },
        { "many leading zeros are not an overflow", "000000000000000000001", 1 },
        { "largest value", "2147483647", kMaxInt },
        { "smallest value", "-2147483648", kMinInt },
        { "one above the range", "2147483648", std::nullopt },
        { "one below the range", "-2147483649", std::nullopt },
        { "far out of range", "99999999999999999999", std::nullopt },
        { "empty", "", std::nullopt },
        { "sign alone", "-", std::nullopt },
        { "plus alone", "+", std::nullopt },
        { "trailing letter", "8a", std::nullopt },
        { "leading letter", "a8", std::nullopt },
        { "leading blank", " 8", std::nullopt },
        { "trailing blank", "8 ", std::nullopt },
        { "two signs", "+-8", std::nullopt },
        { "exponent", "1e3", std::nullopt },
        { "decimal point", "8.0", std::nullopt },
        { "thousands separator", "1,000", std::nullopt },
        { "trailing NUL", "8\0"sv, std::nullopt },
        { "dollar hexadecimal", "$8", 8 },
        { "lower-case hex digits", "$ff", 255 },
        { "upper-case hex digits", "$FF", 255 },
        { "largest positive pattern", "$7FFFFFFF", kMaxInt },
        { "sign bit pattern", "$80000000", kMinInt },
        { "all bits set is minus one", "$FFFFFFFF", -1 },
        { "leading zeros are not significant digits", "$000000010", 16 },
        { "nine significant hex digits overflow", "$100000000", std::nullopt },
        { "dollar alone", "$", std::nullopt },
        { "dollar with a non-hex digit", "$g", std::nullopt },
        { "sign after the dollar", "$-1", std::nullopt },
        { "blank after the dollar", "$ 8", std::nullopt },
        { "0x prefix", "0x8", 8 },
        { "0X prefix", "0X8", 8 },
        { "0x with two digits", "0x1F", 31 },
        { "0x with all bits set", "0xFFFFFFFF", -1 },
        { "0x alone", "0x", std::nullopt },
        { "0X alone", "0X", std::nullopt },
        { "0x twice", "0x0x8", std::nullopt },
        { "0x with a non-hex digit", "0xg", std::nullopt },
        { "x without the zero", "x8", std::nullopt },
        { "two zeros before the x", "00x8", std::nullopt },
        // A sign goes only before decimal digits: "-$10" is no number, so
        // the key keeps its default (once read as -16, a 1-pixel splash).
        { "minus before dollar", "-$10", std::nullopt },
        { "plus before dollar", "+$10", std::nullopt },
        { "minus before 0x", "-0x10", std::nullopt },
        { "plus before 0X", "+0X10", std::nullopt },
        { "minus before the sign bit pattern", "-$80000000", std::nullopt },
        { "minus before 0x alone", "-0x", std::nullopt },
        { "minus before dollar alone", "-$", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qvz::parseInteger(row.text), row.value);
    }
}

TEST(FindProfileValue, MatchesSectionsAndKeysByTheProfileRules)
{
    struct Row {
        const char* name;
        std::string_view file;
        std::string_view section;
        std::string_view key;
        std::optional<std::string> value;
    };
    // Section and key names match case-insensitively after trimming blanks, and only as whole
    // names, so "Captions" does not match "Caption". Only the first section of a name is read, and
    // within it only the first line for a key. ';' starts a comment only as the first non-blank
    // character, and '#' never does. CR, LF and CRLF each end a line, and a byte order mark is
    // skipped only at the very start of the file.
    const Row rows[] = {
        { "names in the file in other case", "[FORM]\nusesplash=1\n", "form", "UseSplash", "1" },
        { "names asked in other case", "[form]\nCaption=x\n", "FORM", "CAPTION", "x" },
        { "blanks inside the section brackets", "[ form\t]\nCaption=x\n", "form", "Caption", "x" },
        { "blanks around the key name", "[form]\n  Caption \t= x\n", "form", "Caption", "x" },
        { "indented section header", "  [form]\nCaption=x", "form", "Caption", "x" },
        { "text after the closing bracket", "[form] ; menu\nCaption=x\n", "form", "Caption", "x" },
        { "header without a closing bracket", "[form\nCaption=x\n", "form", "Caption", "x" },
        { "longer section name", "[forms]\nCaption=x\n", "form", "Caption", std::nullopt },
        { "longer key name", "[form]\nCaptions=x\nCaption=y\n", "form", "Caption", "y" },
        { "key before any section", "Caption=x\n[form]\n", "form", "Caption", std::nullopt },
        { "key in another section", "[autorun]\nCaption=x\n[form]\nsize=y\n", "form", "Caption", std::nullopt },
        { "section absent", "[autorun]\nopen=start\n", "form", "Caption", std::nullopt },
        { "key absent", "[form]\nsize=Custorm\n", "form", "Caption", std::nullopt },
        { "key without value", "[form]\nCaption=\n", "form", "Caption", "" },
        { "key with blanks only", "[form]\nCaption= \t \n", "form", "Caption", "" },
        { "first of duplicate keys", "[form]\nCaption=a\nCaption=b\n", "form", "Caption", "a" },
        { "repeat of the section is not read", "[form]\nsize=a\n[other]\n[form]\nCaption=b\n", "form", "Caption", std::nullopt },
        { "comment line is no key", "[form]\n;Caption=a\n", "form", ";Caption", std::nullopt },
        { "indented comment line is no key", "[form]\n \t; Caption=a\n", "form", "; Caption", std::nullopt },
        { "commented section header", "[form]\n;[other]\nCaption=b\n", "form", "Caption", "b" },
        { "hash starts no comment", "[form]\n#Caption=a\n", "form", "#Caption", "a" },
        { "semicolon inside the value", "[form]\nCaption=a ; b\n", "form", "Caption", "a ; b" },
        { "equals signs after the first", "[form]\nCaption=a=b\n", "form", "Caption", "a=b" },
        { "line without equals sign", "[form]\nCaption\nCaption=b\n", "form", "Caption", "b" },
        { "CRLF line ends", "[form]\r\nsize=a\r\nCaption=x\r\n", "form", "Caption", "x" },
        { "lone CR line ends", "[form]\rsize=a\rCaption=x\r", "form", "Caption", "x" },
        { "mixed line ends", "[form]\r\nsize=a\rCaption=x\n", "form", "Caption", "x" },
        { "byte order mark at the start", "\xEF\xBB\xBF[form]\nCaption=x\n", "form", "Caption", "x" },
        { "byte order mark later is part of the name", "[form]\n\xEF\xBB\xBF"
                                                       "Caption=x\n",
            "form", "Caption", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(findProfileValue(row.file, row.section, row.key), row.value);
    }
}

TEST(FindProfileValue, TrimsBlanksAndOnePairOfEnclosingQuotes)
{
    struct Row {
        const char* name;
        std::string raw;
        std::string value;
    };
    // Blanks (space, tab, vertical tab) go first, then one pair of matching outer quotes; what
    // lies inside stays as written. Trace: "  'a'  " trims to "'a'", which then drops to "a".
    // "\"'a'\"" loses only its double quotes.
    const Row rows[] = {
        { "blanks at both ends", "  a b  ", "a b" },
        { "tabs and vertical tabs are blanks", "\t\va\t\v", "a" },
        { "double quotes", "\"a\"", "a" },
        { "single quotes", "'a'", "a" },
        { "blanks inside quotes stay", "\" a \"", " a " },
        { "quotes inside blanks", "  'a'  ", "a" },
        { "mismatched quotes stay", "\"a'", "\"a'" },
        { "only the outer pair goes", "\"'a'\"", "'a'" },
        { "lone quote stays", "\"", "\"" },
        { "empty quotes", "''", "" },
        { "opening quote only", "\"a", "\"a" },
        { "quotes not enclosing", "a \"b\"", "a \"b\"" },
        { "letter case as written", "fullscreen", "fullscreen" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formValue(row.raw), row.value);
    }
}

TEST(FindProfileValue, CutsValuesTo2047CharactersOfTheFile)
{
    struct Row {
        const char* name;
        std::string raw;
        std::string value;
    };
    // The cut comes after quote stripping and counts the file's bytes; a character split by the
    // cut is dropped whole. Trace: 1500 "é" are 3000 bytes, and 2047 bytes would end halfway
    // through one, so 1023 whole characters (2046 bytes) remain. With "ab" before 1000 three-byte
    // "€", 2045 bytes are left after the "ab", which is 681 whole characters.
    const Row rows[] = {
        { "3000 characters", std::string(3000, 'x'), std::string(2047, 'x') },
        { "2048 characters", std::string(2048, 'x'), std::string(2047, 'x') },
        { "exactly 2047 characters", std::string(2047, 'x'), std::string(2047, 'x') },
        { "quotes go before the cut", "\"" + std::string(3000, 'x') + "\"", std::string(2047, 'x') },
        { "cut inside a two-byte character", repeated("é", 1500), repeated("é", 1023) },
        { "cut inside a three-byte character", "ab" + repeated("€", 1000), "ab" + repeated("€", 681) },
        // The limit is on the file's characters, one byte each in Windows-1252,
        // not on the longer UTF-8 they become.
        { "Windows-1252 text under the limit", std::string(1500, '\xE9'), repeated("é", 1500) },
        { "Windows-1252 text over the limit", std::string(3000, '\xE9'), repeated("é", 2047) },
        { "Windows-1252 three-byte characters", std::string(2100, '\x80'), repeated("€", 2047) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formValue(row.raw), row.value);
    }
}

TEST(FindProfileValue, ReadsValuesThatAreNotUtf8AsWindows1252)
{
    struct Row {
        const char* name;
        std::string raw;
        std::string value;
    };
    // The whole value is either kept as valid UTF-8 or read byte by byte as Windows-1252; one
    // stray byte tips the entire value, so the "é" before it becomes two characters. Overlong
    // forms, surrogates, code points above U+10FFFF and cut sequences all count as not UTF-8. The
    // five bytes Windows-1252 leaves undefined become the code points of the same value.
    const Row rows[] = {
        { "UTF-8 stays", "Größe", "Größe" },
        { "four-byte UTF-8 stays", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5" },
        { "noncharacters are still UTF-8", "\xEF\xBF\xBE\xEF\xB7\x90", "\xEF\xBF\xBE\xEF\xB7\x90" },
        { "highest code point stays", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF" },
        { "Windows-1252 letters", "Gr\xF6\xDF"
                                  "e",
            "Größe" },
        { "euro sign", "\x80", "€" },
        { "typographic quotes", "\x93x\x94", "“x”" },
        { "last byte of the 0x80 block", "\x9F", "Ÿ" },
        { "undefined code points keep their value", "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D" },
        { "upper half", "\xA0\xFF", "\u00A0ÿ" },
        { "one stray byte converts the whole value", "é \xE9", "Ã© é" },
        { "overlong two-byte form is not UTF-8", "\xC0\xAF", "À¯" },
        { "overlong three-byte form is not UTF-8", "\xE0\x80\xAF", "à€¯" },
        { "overlong four-byte form is not UTF-8", "\xF0\x80\x80\xAF", "ð€€¯" },
        { "surrogate is not UTF-8", "\xED\xA0\x80", "í\u00A0€" },
        { "beyond U+10FFFF is not UTF-8", "\xF4\x90\x80\x80", "ô\u0090€€" },
        { "truncated sequence", "a\xC3", "aÃ" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formValue(row.raw), row.value);
    }
}

TEST(FindProfileValue, SurvivesNulBytesGarbageAndLongLines)
{
    // A fixed seed makes the garbage the same on every run, so a failing row can be repeated;
    // masking keeps each byte in 0..255, NUL included.
    std::mt19937 generator(20240601);
    std::string garbage;
    for (int i = 0; i < 100000; ++i)
        garbage += static_cast<char>(generator() & 0xFF);

    struct Row {
        const char* name;
        std::string file;
        std::optional<std::string> value;
    };
    // A NUL acts as a line end, so it ends a value and splits a section name so that "form" no
    // longer matches. A 100,000-byte line must not hide the lines after it, and a long value is
    // still cut to 2047 characters.
    const Row rows[] = {
        { "NUL ends a line", std::string("[form]\0Caption=x"sv), "x" },
        { "NUL ends a value", std::string("[form]\nCaption=a\0b\n"sv), "a" },
        { "NUL splits a section name", std::string("[fo\0rm]\nCaption=x\n"sv), std::nullopt },
        { "only NUL bytes", std::string(1000, '\0'), std::nullopt },
        { "binary garbage before the settings", garbage + "\n[form]\nCaption=ok\n", "ok" },
        { "binary garbage alone", garbage, std::nullopt },
        { "100,000-character line before the key", "[form]\n" + std::string(100000, 'x') + "\nCaption=ok\n", "ok" },
        { "100,000-character key line", "[form]\n" + std::string(100000, 'k') + "=v\nCaption=ok\n", "ok" },
        { "100,000-character value", "[form]\nCaption=" + std::string(100000, 'y'), std::string(2047, 'y') },
        { "100,000 blanks before the value", "[form]\nCaption=" + std::string(100000, ' ') + "v", "v" },
        { "100,000-character section name", "[" + std::string(100000, 's') + "]\nCaption=x\n", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(findProfileValue(row.file, "form", "Caption"), row.value);
    }
}

TEST(FindProfileValue, ReadsALargeFileOnlyUpToTheScanLimit)
{
    const std::string filler = "filler=a line of the kind a generated settings file could hold\r\n";
    std::string fillerLines;
    // Fills to just under kMaxProfileBytes, leaving room for the header and the key, so that
    // "Caption" lies within the scan limit.
    while (fillerLines.size() < qvz::kMaxProfileBytes - 1000)
        fillerLines += filler;
    const std::string withinLimit = "[form]\r\n" + fillerLines + "Caption=Found\r\n[other]\r\n";
    EXPECT_EQ(findProfileValue(withinLimit, "form", "Caption"), "Found");
    EXPECT_EQ(findProfileValue(withinLimit, "form", "Effect"), std::nullopt);
    EXPECT_EQ(findProfileValue(withinLimit, "absent", "Caption"), std::nullopt);

    // Doubling the filler puts the same key past the limit, where it is not found even though the
    // file holds it.
    const std::string beyondLimit = "[form]\r\n" + fillerLines + fillerLines + "Caption=Found\r\n";
    EXPECT_EQ(findProfileValue(beyondLimit, "form", "Caption"), std::nullopt);
}

// Each line of a listing in brief: its number, kind letter (b, c, s for a
// section, k for a key, ? for a line not understood), what the reader made of
// it and the line it repeats.
std::vector<std::string> listed(std::string_view file)
{
    using Kind = qvz::ProfileLine::Kind;
    using Reading = qvz::ProfileLine::Reading;
    // Each line is turned into a short string so that a whole listing can be compared with one
    // vector.
    std::vector<std::string> lines;
    for (const qvz::ProfileLine& line : qvz::listProfile(file).lines) {
        std::string text = std::to_string(line.number) + " ";
        switch (line.kind) {
        case Kind::Blank:
            text += "b";
            break;
        case Kind::Comment:
            text += "c";
            break;
        case Kind::Section:
            // A section line is printed from its section name, which this assumes a Section line
            // carries.
            text += "s[" + *line.section + "]";
            break;
        case Kind::Setting:
            text += "k " + line.key + "=" + line.value;
            break;
        case Kind::NotUnderstood:
            text += "?";
            break;
        }
        switch (line.reading) {
        case Reading::Read:
            break;
        case Reading::BeforeAnySection:
            text += " before-any-section";
            break;
        case Reading::InRepeatedSection:
            text += " in-repeated-section";
            break;
        case Reading::RepeatedKey:
            text += " repeated-key";
            break;
        }
        // repeats holds the number of the earlier line this one duplicates; since lines count from
        // 1, zero means the line repeats nothing.
        if (line.repeats != 0)
            text += " repeats " + std::to_string(line.repeats);
        lines.push_back(text);
    }
    return lines;
}

TEST(ListProfile, ListsEachLineAsTheLookupReadsIt)
{
    struct Row {
        const char* name;
        std::string file;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        { "sections-and-keys", "a=1\n; note\n[form]\nk=1\nK=2\nstray\n\n[Form]\nk=3\n[other]\nk=4\n",
            { "1 k a=1 before-any-section", "2 c", "3 s[form]", "4 k k=1", "5 k K=2 repeated-key repeats 4", "6 ?",
                "7 b", "8 s[Form] repeats 3", "9 k k=3 in-repeated-section repeats 3", "10 s[other]", "11 k k=4" } },
        { "cr-lf-is-one-line-cr-alone-is-one-too", "[form]\r\n\r\nk=1\rj=2\r\r\nl=3",
            { "1 s[form]", "2 b", "3 k k=1", "4 k j=2", "5 b", "6 k l=3" } },
        { "nul-ends-a-line", std::string("[form]\0k=1\r\0j=2"sv), { "1 s[form]", "2 k k=1", "3 b", "4 k j=2" } },
        { "blank-run-before-a-header", std::string(70000, ' ') + "[form]\nk=1\n", { "1 s[form]", "2 k k=1" } },
        { "byte-order-mark-on-the-first-line-only", "\xEF\xBB\xBF[form]\n\xEF\xBB\xBFk=1\n",
            { "1 s[form]", "2 k \xEF\xBB\xBFk=1" } },
    };
    for (const Row& row : rows)
        EXPECT_EQ(listed(row.file), row.lines) << row.name;
}

// The listing and the lookup are one reader: every key listed as read holds
// the value the lookup gives, on files made to trip a second copy of the
// rules (line cuts, blank runs, NUL bytes, chunk edges).
TEST(ListProfile, AgreesWithTheLookupOnEveryKey)
{
    // Cases: a blank run longer than 65,536 bytes before the first header; a long line that ends
    // in "[other]" but does not start with a bracket; a value whose blanks must survive inside it;
    // NUL and CR line ends; and a run of blanks just before a CRLF.
    const std::string files[] = {
        std::string(70000, ' ') + "[form]\nCaption=Hello\nscin=WinXP\n",
        "[form]\n" + std::string(70000, 'x') + "[other]\nCaption=Hello\n",
        "[form]\nCaption=" + std::string(5000, ' ') + "x" + std::string(5000, ' ') + "y\n",
        std::string("[form]\0Caption=a\r\r\n[x]\0scin=b"sv),
        std::string(16383, ' ') + "\r\n[form]\r\nCaption=edge\r\n",
    };
    for (const std::string& file : files) {
        int read = 0;
        for (const qvz::ProfileLine& line : qvz::listProfile(file).lines) {
            if (line.kind != qvz::ProfileLine::Kind::Setting || line.reading != qvz::ProfileLine::Reading::Read)
                continue;
            ++read;
            EXPECT_EQ(findProfileValue(file, *line.section, line.key), line.value) << line.number;
        }
        // Without this count, a listing that read no key at all would pass the loop without
        // checking anything.
        EXPECT_GT(read, 0) << file.substr(0, 40);
    }
}

TEST(BytesAsUtf8, KeepsUtf8AndReadsEveryOtherByteAsWindows1252)
{
    struct Row {
        const char* name;
        std::string bytes;
        std::string utf8;
    };
    // Each row expects either the whole text kept as UTF-8 or every byte mapped on its own as
    // Windows-1252; the cut sequence at the end turns its two bytes into two characters. A NUL
    // passes through unchanged.
    const Row rows[] = {
        { "ascii", "plain", "plain" },
        { "utf-8-stays", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "windows-1252-byte", "caf\xE9", "caf\xC3\xA9" },
        { "euro-sign", "\x80", "\xE2\x82\xAC" },
        { "both-in-one-text", "\xC3\x97 caf\xE9", "\xC3\x97 caf\xC3\xA9" },
        { "cut-sequence", "a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A" },
        { "undefined-byte-keeps-its-value", "\x81", "\xC2\x81" },
        { "nul-stays", std::string("a\0b"sv), std::string("a\0b"sv) },
    };
    for (const Row& row : rows)
        EXPECT_EQ(qvz::settings::bytesAsUtf8(row.bytes), row.utf8) << row.name;
}

// What the launcher decides from a [form] value: all exact, letter case
// included, and an effect outside the list falls back to the default.
TEST(MenuFolder, DecisionsTakeTheValuesExactly)
{
    // Only the exact spellings "Fullscreen" and "Custorm" pick a size; the listed near misses,
    // including "Custom" and a leading blank, all get Designed.
    EXPECT_EQ(qvz::sizeFor("Fullscreen"), qvz::WindowSize::Maximised);
    EXPECT_EQ(qvz::sizeFor("Custorm"), qvz::WindowSize::Custom);
    for (const char* value : { "fullscreen", "Custom", "custorm", "", " Custorm" })
        EXPECT_EQ(qvz::sizeFor(value), qvz::WindowSize::Designed) << value;

    EXPECT_EQ(qvz::skinFor("WinXP"), qvz::UIStyle::WinXP);
    EXPECT_EQ(qvz::skinFor("FromThemeFile"), qvz::UIStyle::FromThemeFile);
    // The scin key's own default value picks no skin, so the launcher keeps its style when the key
    // is absent.
    EXPECT_EQ(qvz::skinFor(qvz::form::kScin.defaultValue), std::nullopt);
    EXPECT_EQ(qvz::skinFor("winxp"), std::nullopt);

    // Settings 0, 1 and 8 pass through unchanged, while -1, 9 and the int32 extremes fall back to
    // kDefaultEffect.
    for (int32_t setting : { 0, 1, 8 })
        EXPECT_EQ(qvz::effectIndexFor(setting), setting);
    for (int32_t setting : { -1, 9, kMinInt, kMaxInt })
        EXPECT_EQ(qvz::effectIndexFor(setting), qvz::kDefaultEffect) << setting;
    EXPECT_EQ(qvz::effectAt(8), qvz::platform::RevealEffect::Wipe);

    // Backslashes in the file's relative path become '/' once it is joined to the folder. A link
    // counts as music only when it ends in ".mp3" exactly: upper case or a query after it fails.
    EXPECT_EQ(qvz::musicFilePath("/m/", "Music\\Theme.MID"), "/m/Music/Theme.MID");
    EXPECT_TRUE(qvz::isMusicLink("file:///m/song.mp3"));
    EXPECT_FALSE(qvz::isMusicLink("file:///m/song.MP3"));
    EXPECT_FALSE(qvz::isMusicLink("file:///m/song.mp3?x"));
}

constexpr const char* kSettingsFile = "/menu/autorun.inf";

// A reader on a settings file whose "form" section holds the given line, or
// nothing when there is no line.
struct FormFile {
    // Members are built in declaration order, so files exists before reader is given a reference
    // to it. The body then writes the file after the reader is built, which works only because the
    // reader goes to the file on each lookup. With no line, the section exists but holds only an
    // empty line.
    explicit FormFile(const std::optional<std::string>& line)
    {
        files.setFile(kSettingsFile, "[form]\r\n" + line.value_or("") + "\r\n");
    }
    FakeFileSystem files;
    qvz::SettingsReader reader { files, kSettingsFile };
};

TEST(SettingsReader, GivesEveryDefaultWithoutAReadableFormSection)
{
    struct Row {
        const char* name;
        // Combined with exists: contents give a readable file, no contents with exists give an
        // unreadable one, and no contents without exists give no file at all.
        std::optional<std::string> contents; // Nothing: the file cannot be read.
        bool exists;
    };
    const Row rows[] = {
        { "missing file", std::nullopt, false },
        { "unreadable file", std::nullopt, true },
        { "empty file", "", true },
        { "file without a form section", "[autorun]\r\nopen=start\r\nCaption=x\r\nEffect=3\r\nUseSplash=1\r\n", true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeFileSystem files;
        if (row.contents)
            files.setFile(kSettingsFile, *row.contents);
        else if (row.exists)
            files.setUnreadableFile(kSettingsFile);
        const qvz::SettingsReader reader(files, kSettingsFile);
        EXPECT_EQ(reader.readString(qvz::kFormSection, "Caption", "QVZ"), "QVZ");
        EXPECT_EQ(reader.readInteger(qvz::kFormSection, "Effect", 1), 1);
        // readBool is asked with both defaults, so a reader that always answered false could not
        // pass the row.
        EXPECT_FALSE(reader.readBool(qvz::kFormSection, "UseSplash", false));
        EXPECT_TRUE(reader.readBool(qvz::kFormSection, "UseSplash", true));
    }
}

TEST(SettingsReader, ReadsStringsAsWrittenAndDefaultsOnlyWhenAbsent)
{
    struct Row {
        const char* name;
        std::optional<std::string> line;
        std::string value;
    };
    const Row rows[] = {
        { "caption present", "Caption=Disc menu", "Disc menu" },
        { "caption present but empty", "Caption=", "" },
        { "caption missing", std::nullopt, "QVZ" },
        { "caption quoted", "Caption=\" Disc \"", " Disc " },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FormFile settings(row.line);
        EXPECT_EQ(settings.reader.readString(qvz::kFormSection, "Caption", "QVZ"), row.value);
    }
}

TEST(SettingsReader, ReadsIntegersOrFallsBackToTheDefault)
{
    struct Row {
        const char* name;
        std::optional<std::string> line;
        int32_t value;
    };
    // Anything that is not a complete number falls back to the default 1; quotes and blanks are
    // removed before parsing, so "\"0x10\"" gives 16.
    const Row rows[] = {
        { "0x prefix", "Effect=0x8", 8 },
        { "dollar prefix", "Effect=$8", 8 },
        { "negative", "Effect=-1", -1 },
        { "blanks around the value", "Effect = 12 ", 12 },
        { "quoted number", "Effect=\"0x10\"", 16 },
        { "trailing letter", "Effect=8a", 1 },
        { "0x alone", "Effect=0x", 1 },
        { "empty value", "Effect=", 1 },
        { "key missing", std::nullopt, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FormFile settings(row.line);
        EXPECT_EQ(settings.reader.readInteger(qvz::kFormSection, "Effect", 1), row.value);
    }
}

TEST(SettingsReader, ReadsBooleansAsNonZeroIntegers)
{
    struct Row {
        const char* name;
        std::optional<std::string> line;
        bool defaultValue;
        bool value;
    };
    // A value counts as true when it parses to a non-zero integer. A word such as "true" is no
    // number and keeps the default, while a parsed zero overrides even a true default.
    const Row rows[] = {
        { "true is not a number", "UseSplash=true", false, false },
        { "yes is not a number", "UseSplash=yes", false, false },
        { "one", "UseSplash=1", false, true },
        { "minus one", "UseSplash=-1", false, true },
        { "hexadecimal one", "UseSplash=0x1", false, true },
        { "any other non-zero number", "UseSplash=2", false, true },
        { "zero", "UseSplash=0", false, false },
        { "malformed value keeps a true default", "UseSplash=true", true, true },
        { "zero overrides a true default", "UseSplash=0", true, false },
        { "empty value keeps a true default", "UseSplash=", true, true },
        { "missing key keeps a true default", std::nullopt, true, true },
        { "missing key keeps a false default", std::nullopt, false, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FormFile settings(row.line);
        EXPECT_EQ(settings.reader.readBool(qvz::kFormSection, "UseSplash", row.defaultValue), row.value);
    }
}

TEST(SettingsReader, ReadsOnlyAsMuchOfTheFileAsALookupNeeds)
{
    // 8u << 20 is 8,388,608 NUL bytes, far past kPieceSize and the scan limit, so the number of
    // bytes read shows where a lookup stopped.
    const std::string junk(8u << 20, '\0');
    struct Row {
        const char* name;
        std::string contents;
        const char* key;
        const char* value;
        size_t mostBytesRead;
    };
    // A lookup that ends at its key or at the end of its section should take no more than one
    // piece from the fake, and a file without the section no more than the scan limit. A second
    // [FORM] header ends the lookup rather than being read.
    const Row rows[] = {
        { "key found near the start", "[form]\nCaption=x\n" + junk, "Caption", "x", FakeFileSystem::kPieceSize },
        { "key absent: the section's end stops the lookup", "[form]\nCaption=x\n[other]\n" + junk, "Effect", "default",
            FakeFileSystem::kPieceSize },
        { "no section: only the scan limit stops it", junk, "Caption", "default", qvz::kMaxProfileBytes },
        { "first of two form sections wins", "[form]\nEffect=1\n[FORM]\nCaption=late\n" + junk, "Caption", "default",
            FakeFileSystem::kPieceSize },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeFileSystem files;
        files.setFile(kSettingsFile, row.contents);
        const qvz::SettingsReader reader(files, kSettingsFile);
        EXPECT_EQ(reader.readString(qvz::kFormSection, row.key, "default"), row.value);
        EXPECT_LE(files.bytesHandedOut(kSettingsFile), row.mostBytesRead);
    }
}

TEST(SettingsReader, GoesToTheFileForEveryRead)
{
    FakeFileSystem files;
    files.setFile(kSettingsFile, "[form]\nCaption=First\n");
    const qvz::SettingsReader reader(files, kSettingsFile);
    EXPECT_EQ(reader.readString(qvz::kFormSection, "Caption", "QVZ"), "First");

    files.setFile(kSettingsFile, "[form]\nCaption=Second\nEffect=3\nUseSplash=1\n");
    EXPECT_EQ(reader.readString(qvz::kFormSection, "Caption", "QVZ"), "Second");
    EXPECT_EQ(reader.readInteger(qvz::kFormSection, "Effect", 1), 3);
    EXPECT_TRUE(reader.readBool(qvz::kFormSection, "UseSplash", false));
    // Four lookups give four reads, one before the file changed and three after it, so no content
    // is kept between calls.
    EXPECT_EQ(files.readCount(kSettingsFile), 4);
}

TEST(SettingsReader, ReadsTheFileBesideAnExecutableAtTheRoot)
{
    FakeFileSystem files;
    files.setExecutablePath("/start");
    files.setFile("/autorun.inf", "[form]\nUseSplash=1\n");
    // With the executable at "/start", settingsPath gives "/autorun.inf", and the reader opens it
    // at that path.
    const qvz::SettingsReader reader(files, qvz::settingsPath(files));
    EXPECT_TRUE(reader.readBool(qvz::kFormSection, "UseSplash", false));
}

}
