/*
 * Works on link texts as bytes, with no state and no file access: it takes off an extension or a
 * scheme, decodes and builds percent escapes, and works out dot segments. normalisedPath and
 * hasDotSegment both split through forEachSegment, so they agree on what a segment is, empty ones
 * included.
 */
#include "settings/LinkText.h"

#include "platform/AsciiText.h"
#include "settings/SettingsText.h"

#include <cctype>
#include <vector>

namespace qvz {

namespace {

// Calls `visit` with each "/"-separated segment of the path, empty ones too.
template<typename Visit>
void forEachSegment(std::string_view path, Visit visit)
{
    size_t start = 0;
    // The "<=" lets an empty path, or one ending in "/", give a last empty segment: "/a/" visits
    // "", "a" and "", then start passes the size and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        visit(path.substr(start, end - start));
        start = end + 1;
    }
}

}

std::string linkExtension(std::string_view linkText)
{
    auto dot = linkText.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string_view extension = linkText.substr(dot);
    // A "\" or ":" after the last dot means the dot lay in an earlier part, as in "v1.2\readme",
    // so there is no extension.
    if (extension.find_first_of("\\:") != std::string_view::npos)
        return {};
    return std::string(extension);
}

std::string schemeOf(std::string_view address)
{
    size_t colon = address.find(':');
    // A colon at index 0 gives no scheme, and one at index 1 is a drive letter, so "C:\x" counts
    // as relative while "ab:x" has the scheme "ab".
    if (colon == std::string_view::npos || colon < 2)
        return {};
    for (size_t i = 0; i < colon; ++i) {
        char c = address[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return asciiLowered(address.substr(0, colon));
}

std::optional<std::string> percentDecoded(std::string_view text, BrokenEscape brokenEscape)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Both digits must lie inside the text, so in "a%4" the "%" is broken. With Kept the "%"
        // is copied alone and the following characters are read afresh, so "%%41" gives "%A".
        std::optional<int> high = i + 2 < text.size() ? settings::hexDigitValue(text[i + 1]) : std::nullopt;
        std::optional<int> low = i + 2 < text.size() ? settings::hexDigitValue(text[i + 2]) : std::nullopt;
        if (high && low) {
            result += static_cast<char>(*high * 16 + *low);
            i += 2;
        } else if (brokenEscape == BrokenEscape::Refused) {
            return std::nullopt;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string fileUri(std::string_view path)
{
    static constexpr std::string_view kKeep = "/-._~!$&'()*+,;=:@";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char c : path) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || kKeep.find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri;
}

std::string normalisedPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    forEachSegment(path, [&](std::string_view part) {
        if (part.empty() || part == ".")
            return;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            return;
        }
        parts.push_back(part);
    });
    std::string result;
    for (std::string_view part : parts)
        result += "/" + std::string(part);
    // An empty result means every segment cancelled out, as in "/a/..", which gives "/". A
    // trailing "/" on the input is kept, so "a/./b//" gives "/a/b/".
    if (result.empty() || path.ends_with('/'))
        result += '/';
    return result;
}

bool hasDotSegment(std::string_view path)
{
    bool found = false;
    forEachSegment(path, [&](std::string_view segment) { found = found || segment == "." || segment == ".."; });
    return found;
}

}
