#pragma once
// What the checker needs of the machine beyond the launcher's own file access:
// what the desktop would do with a file or address it is handed.
//
// Implemented: gtk/GioDesktopInfo (content types and default programs from
// GIO). It keeps no state between calls.

#include <optional>
#include <string>
#include <vector>

namespace qvz::check {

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
