#pragma once
// ASCII letter case, the only case the program ever folds: menus are written
// on Windows, whose file names and profile keys match without regard to ASCII
// case, while other letters depend on an encoding that names and keys do not
// carry. Every comparison "without regard to case" in the program goes here.

#include <algorithm>
#include <string>
#include <string_view>

namespace qvz {

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII capitals lowered; other bytes stay as they are.
inline std::string asciiLowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = asciiLower(c);
    return result;
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

constexpr bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}
