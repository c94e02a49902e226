#pragma once
// What the checker needs of the machine beyond the launcher's own file access:
// the names in a folder, to find files whose names differ only in letter case,
// and what the desktop would do with a file or address it is handed.
//
// Implemented: PosixFolderLister (readdir), and gtk/GioDesktopInfo (content
// types and default programs from GIO). Neither keeps any state between calls.

#include <optional>
#include <string>
#include <vector>

namespace qvz::check {

class FolderLister {
public:
    virtual ~FolderLister() = default;

    // The names of the entries of a folder (no "." or ".."), or nothing when
    // it cannot be read.
    virtual std::optional<std::vector<std::string>> list(const std::string& folder) = 0;
};

class DesktopInfo {
public:
    virtual ~DesktopInfo() = default;

    // For a local path or an address, its content type and the program this
    // machine opens it with ("application/pdf, opened by Document Viewer"),
    // or that no program is registered, so the Open With dialogue appears.
    // Empty when the machine cannot tell.
    virtual std::string describeOpening(const std::string& target) = 0;
};

}
