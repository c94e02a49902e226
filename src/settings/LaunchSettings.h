#pragma once
// The launch folder, the application title and the settings file autorun.inf.
//
// Everything that differs from one disc or folder to the next is configured in
// the "form" section of autorun.inf, which lies beside the executable. The
// program never writes that file and reads no other configuration source.
// Menus are authored for the Windows profile format, so the reader keeps that
// format's matching, trimming, quoting and length rules, and the integer syntax
// that menu authors rely on ("$8", "0x8").

#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvz {

// The executable's folder with its trailing "/" ("/media/disc/start" gives
// "/media/disc/"). Every call asks for the executable's path again; the current
// directory plays no part.
std::string launchFolder(platform::FileSystem& fileSystem);

// Full path of the file `name` in the launch folder. A menu written on
// Windows may carry the file in other letter case ("AUTORUN.INF"); when the
// name as spelled is missing and exactly one entry matches it without regard
// to case, that entry's path is given, otherwise the path as spelled.
std::string launchFile(platform::FileSystem& fileSystem, std::string_view name);

// Full path of autorun.inf in the launch folder, found as launchFile() does.
std::string settingsPath(platform::FileSystem& fileSystem);

// The title used on the task-bar button and as the caption of error boxes: the
// executable's file name up to its first ".", every character after the first
// in lower case ("START.EXE" gives "Start"). Only ASCII letters change.
std::string applicationTitle(std::string_view executablePath);

// The text of the standard error box: the message with a "." appended when its
// last byte sorts after "." (so "Failed" gains one, "Failed!" does not).
std::string errorBoxText(std::string message);

// Converts a settings value to a signed 32-bit integer. Accepted: an optional
// sign and decimal digits within range; "$" or "0x"/"0X" and one to eight
// significant hexadecimal digits, taken as a 32-bit pattern ("$FFFFFFFF" is -1).
// A sign goes only before decimal digits ("-$10" is not a number). Nothing
// else is accepted: no blanks, no trailing characters.
std::optional<int32_t> parseInteger(std::string_view text);

// How much of a profile is ever looked at: the bytes scanned from its start
// for one lookup, and the bytes kept of one line (the rest of a longer line is
// skipped). A menu's autorun.inf is a few hundred bytes; these bounds only keep
// a huge or endless file from stalling the start.
inline constexpr size_t kMaxProfileBytes = size_t { 1 } << 20;
inline constexpr size_t kMaxLineBytes = size_t { 1 } << 16;

// Looks a key up in a profile (INI) file, with the profile format's rules:
// names match without regard to ASCII letter case; only the first section of
// a given name is read, and reading stops at its end; the first of duplicate
// keys wins; the value is trimmed of blanks and loses one pair of enclosing
// quotes. The value is returned as UTF-8; a value that is not valid UTF-8 is
// read as Windows-1252. At most 2047 characters of the file's value are kept:
// 2047 bytes of a Windows-1252 value, one byte a character, before conversion;
// 2047 bytes of a UTF-8 value, cut at a character boundary. Comment lines
// start with ";". A NUL byte ends a line, like a line break, so no value ever
// holds one. Only the first kMaxProfileBytes of the file are scanned, and only
// the first kMaxLineBytes of each line are kept.
// Nothing when the section or key is absent; "" when the key has no value.
std::optional<std::string> findProfileValue(
    std::string_view fileBytes, std::string_view section, std::string_view key);

// The same lookup, reading the file from its start only as far as needed.
std::optional<std::string> findProfileValue(
    platform::InputFile& file, std::string_view section, std::string_view key);

// One line of a profile as findProfileValue() sees it, for showing a menu
// author how the file is read. Lines are numbered from 1, and a CR LF pair
// ends one line, as an editor counts them.
struct ProfileLine {
    enum class Kind { Blank, Comment, Section, Setting, NotUnderstood };
    // Whether a lookup reaches a setting or a line not understood, and for a
    // setting whether it is the one a lookup of its key gives.
    enum class Reading {
        Read,
        // Before the first section header, in no section.
        BeforeAnySection,
        // In a section whose name an earlier header already gave.
        InRepeatedSection,
        // A key its section already gave.
        RepeatedKey,
    };
    int number = 0;
    Kind kind = Kind::Blank;
    // The section's name for a header; for a setting or a line not
    // understood, the name of the section it lies in, and nothing when it
    // comes before any section header.
    std::optional<std::string> section;
    // A setting's key as written, without blanks.
    std::string key;
    // A setting's text after the "=", as the reader holds it.
    std::string rawValue;
    // A setting's value as the reader returns it.
    std::string value;
    // The value is not UTF-8 and was read as Windows-1252.
    bool readAsWindows1252 = false;
    // The value was longer than the reader keeps, and was cut.
    bool cut = false;
    Reading reading = Reading::Read;
    // The line of the earlier header a header or a line in a repeated
    // section repeats, or of the earlier key a repeated key repeats; 0
    // otherwise.
    int repeats = 0;
};

struct ProfileListing {
    // The file starts with a UTF-8 byte-order mark, which the reader skips.
    bool byteOrderMark = false;
    // The file is longer than the reader ever scans (kMaxProfileBytes).
    bool truncated = false;
    std::vector<ProfileLine> lines;
};

// Every line of a profile with what the reader makes of it. It is the reader
// of findProfileValue() itself, run to the end of the file: the same line
// ends and cuts, blanks, comments, section headers, trimming, quoting,
// encoding and length limits, so that a setting listed as Read is exactly
// the value a lookup of its section and key gives.
ProfileListing listProfile(std::string_view fileBytes);

// The program's reader of autorun.inf, opened for one reading stage. Opening
// never fails and no read fails: a missing or unreadable file, section or key
// gives the default. Every read goes to the file again, so the reader keeps no
// copy that could go stale.
class SettingsReader {
public:
    SettingsReader(platform::FileSystem& fileSystem, std::string path);

    // The value as written; the default only when the key is absent.
    std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // The value through parseInteger(); the default when the key is absent,
    // empty or not an integer.
    int32_t readInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

    // True when the value read as an integer, with the default as 1 or 0, is
    // not 0. Words are not numbers: "true" and "yes" give the default.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

private:
    platform::FileSystem& m_fileSystem;
    std::string m_path;
};

}
