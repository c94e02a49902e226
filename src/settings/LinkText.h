#pragma once
// The text of a link as a menu's page holds it and as the view reports it:
// its extension, its scheme, its percent escapes, and the "file:" address of
// a local path. The main window's link policy and the menu checker both read
// links through here, so that the checker finds the file the launcher opens.

#include <optional>
#include <string>
#include <string_view>

namespace qvz {

// The part of a link text from its last "." to the end, or "" when there is no
// "." or when a "\" or ":" comes after the last one. "/", "?" and "#" are
// ordinary characters: "page2.htm?x=1" has the extension ".htm?x=1".
std::string linkExtension(std::string_view linkText);

// The scheme of an address in lower case ("https" for "HTTPS://..."), or ""
// for a relative one. A single letter before ":" is a Windows drive, not a
// scheme.
std::string schemeOf(std::string_view address);

// What a "%" not followed by two hexadecimal digits does to a decoding.
enum class BrokenEscape {
    // It stays as written, as a browser resolving a page's link leaves it.
    Kept,
    // The text names nothing: an address the view reports never holds one.
    Refused,
};

// The text with its "%xx" escapes decoded to bytes; nothing when a broken
// escape is refused.
std::optional<std::string> percentDecoded(std::string_view text, BrokenEscape brokenEscape);

// A local path as the view reports it in a "file:" address: every byte but
// letters, digits and "/-._~!$&'()*+,;=:@" escaped.
std::string fileUri(std::string_view path);

// A path with "." and ".." segments worked out and doubled "/" removed; ".."
// at the root stays at the root.
std::string normalisedPath(std::string_view path);

// True when a segment of the path is "." or "..".
bool hasDotSegment(std::string_view path);

}
