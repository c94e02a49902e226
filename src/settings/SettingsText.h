#pragma once
// Text rules shared by the readers of the files a menu author writes by hand:
// the profile reader of autorun.inf and the theme file reader. Both take
// "name = value" lines, match names without regard to ASCII letter case, trim
// blanks and drop one pair of enclosing quotes. What counts as a blank differs
// between the two formats, so each reader names its own set.

#include "platform/AsciiText.h"

#include <optional>
#include <string>
#include <string_view>

namespace qvz::settings {

// Editors on Windows put this before the first line of a UTF-8 file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A NUL byte counts as a line end so that no value, and therefore no path or
// caption built from one, can carry an embedded NUL into C interfaces.
constexpr bool isLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// 0 to 15 for "0" to "9", "a" to "f" and "A" to "F"; nothing for any other
// character.
constexpr std::optional<int> hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = asciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

std::string_view withoutLeadingBlanks(std::string_view text, std::string_view blanks);

std::string_view withoutBlanks(std::string_view text, std::string_view blanks);

// The value less one pair of matching double or single quotes around it.
std::string_view withoutEnclosingQuotes(std::string_view value);

// A "name = value" line split at its first "=": the name without blanks, the
// value without blanks and then without enclosing quotes. Nothing when the
// line has no "=".
struct NameAndValue {
    std::string_view name;
    std::string_view value;
};
std::optional<NameAndValue> splitNameAndValue(std::string_view line, std::string_view blanks);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, and
// no NUL byte.
bool isValidUtf8(std::string_view text);

// Text taken as Windows-1252, one character a byte, in UTF-8. The five bytes
// that code page leaves undefined keep their own value, as Windows' own
// conversion does; iconv would refuse them.
std::string windows1252ToUtf8(std::string_view text);

// Text of unknown encoding in UTF-8, for output that must be UTF-8: its
// valid UTF-8 sequences stay as they are, and every other byte is read as
// Windows-1252, the encoding menus written on Windows use. A NUL byte stays.
std::string bytesAsUtf8(std::string_view text);

}
