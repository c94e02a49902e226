#pragma once
// The shell over GIO and GTK. See platform/Shell.h for what it supports.

#include "platform/Shell.h"

namespace qvz::gtk {

class GioShell final : public platform::Shell {
public:
    platform::ProgramStart startProgram(const std::vector<std::string>& command, const std::string& directory) override;
    platform::ShellOutcome open(const std::string& target) override;
    void openWith(const std::string& target) override;
};

}
