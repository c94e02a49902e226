#pragma once
// What this desktop would do with a file or address, as GIO tells it: the
// content type (from the name and, for a local file, its first bytes) and
// the default program for that type, or for "x-scheme-handler/<scheme>".
// Not covered: the handlers a portal or a sandbox would choose.

#include "platform/MachineInfo.h"

namespace qvz::gtk {

class GioDesktopInfo final : public platform::DesktopInfo {
public:
    std::string describeOpening(const std::string& target) override;
};

}
