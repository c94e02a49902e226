#pragma once
// The theme file "scin.sui": a text file a menu author writes by hand to give
// the frame its own colours, caption font, border, title pictures and minimum
// size. docs/theme-format.md describes it for authors.
//
// Reading never fails. Every line that can be understood is used; every other
// line, and every setting the file leaves out, keeps the neutral look of
// FromThemeFile. Picture names are relative to the launch folder. A picture
// is read, as every file the program reads at start, only when it is a
// regular file, and only within the bounds of platform/PictureBounds.h; one
// that is not is drawn from the colours. Whether its contents are a picture
// is the painter's business.

#include "mainwindow/SkinStyles.h"
#include "platform/FileSystem.h"
#include "platform/Skin.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvz {

struct Theme {
    platform::FrameLook look;
    MinimumSize minimum;
};

// A theme file is read up to this size; a longer one loses the rest, and its
// last, cut line is dropped. A hand-written theme is a few hundred bytes.
inline constexpr size_t kMaxThemeFileBytes = size_t { 1 } << 20;

// A line the reader skipped, for showing a menu author: its number (from 1,
// a CR LF pair ending one line), its text and why it was skipped.
struct ThemeLineNotUnderstood {
    int number;
    std::string text;
    std::string reason;
};

// A picture the theme names that is drawn from the colours instead, and why
// ("Not a regular file", "larger than 8 MiB"). A picture that is simply not
// there is not among them, so a sharper "@2x" file, which is optional, is
// there only when it is there.
struct ThemePictureRefused {
    std::string path;
    std::string reason;
};

// Reads a theme from the file's bytes. Each line it cannot use (no "=", an
// unknown key, or a value it cannot read) goes to `notUnderstood` when that is
// given; blank lines, comments ("#", ";") and section headers ("[...]") are
// not among them.
Theme parseThemeFile(std::string_view fileBytes, std::string_view launchFolder,
    std::vector<ThemeLineNotUnderstood>* notUnderstood = nullptr);

// Reads the theme file at `path` (at most kMaxThemeFileBytes of it) and parses
// it, with the lines not understood as parseThemeFile() gives them; nothing
// when the file cannot be opened or read. Each picture it names that cannot
// be read within the bounds is left out of the look (drawn from the colours)
// and, when it is there at all, goes to `refused`.
std::optional<Theme> readThemeFile(platform::FileSystem& fileSystem, const std::string& path, std::string_view launchFolder,
    std::vector<ThemeLineNotUnderstood>* notUnderstood = nullptr, std::vector<ThemePictureRefused>* refused = nullptr);

// "#rgb", "#rrggbb", "#rrggbbaa" or three decimal numbers "r, g, b".
std::optional<platform::Colour> parseColour(std::string_view text);

}
