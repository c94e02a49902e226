/*
 * Trims, splits and re-encodes the text of hand-written "name = value" settings lines. The views
 * that the trimming and splitting functions return point into the caller's text, so that text must
 * outlive them. bytesAsUtf8 copies valid UTF-8 runs as they are and passes each byte that breaks
 * one through windows1252ToUtf8.
 */
#include "settings/SettingsText.h"

#include <glib.h>

#include <array>

namespace qvz::settings {

std::string_view withoutLeadingBlanks(std::string_view text, std::string_view blanks)
{
    size_t start = text.find_first_not_of(blanks);
    // An empty or all-blank text gives an empty view. substr(npos) would throw instead, because
    // npos is past the end.
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view withoutBlanks(std::string_view text, std::string_view blanks)
{
    text = withoutLeadingBlanks(text, blanks);
    // When nothing is left, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty. Otherwise the length runs through the last non-blank.
    return text.substr(0, text.find_last_not_of(blanks) + 1);
}

std::string_view withoutEnclosingQuotes(std::string_view value)
{
    // Both ends must hold the same quote, so "abc' stays whole; a lone quote is kept, and ""
    // becomes empty.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::optional<NameAndValue> splitNameAndValue(std::string_view line, std::string_view blanks)
{
    // Only the first "=" splits, so a value may hold more: "a = b=c" gives name a and value b=c.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return NameAndValue {
        withoutBlanks(line.substr(0, equals), blanks),
        withoutEnclosingQuotes(withoutBlanks(line.substr(equals + 1), blanks)),
    };
}

bool isValidUtf8(std::string_view text)
{
    // With an explicit length GLib refuses an embedded NUL, which no value
    // holds anyway: the line readers end a line there.
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

namespace {

// Code points of Windows-1252 bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}

std::string windows1252ToUtf8(std::string_view text)
{
    std::string utf8;
    utf8.reserve(text.size() * 2);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 to 0x9F take their code point from the table, and every other byte is its own
        // code point. Each code point is therefore below 0x10000 and needs at most three UTF-8
        // bytes.
        char32_t codePoint = (byte >= 0x80 && byte <= 0x9F) ? kWindows1252High[byte - 0x80] : byte;
        if (codePoint < 0x80) {
            utf8 += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            utf8 += static_cast<char>(0xC0 | (codePoint >> 6));
            utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (codePoint >> 12));
            utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return utf8;
}

std::string bytesAsUtf8(std::string_view text)
{
    std::string utf8;
    while (!text.empty()) {
        const gchar* end = nullptr;
        g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end);
        size_t valid = static_cast<size_t>(end - text.data());
        utf8.append(text.substr(0, valid));
        if (valid == text.size())
            break;
        // GLib stops at a NUL byte as well as at a byte that starts no
        // valid sequence; only the second is read as Windows-1252.
        utf8 += text[valid] == '\0' ? std::string(1, '\0') : windows1252ToUtf8(text.substr(valid, 1));
        // One byte is handled per pass, so the loop ends after at most text.size() passes.
        text.remove_prefix(valid + 1);
    }
    return utf8;
}

}
