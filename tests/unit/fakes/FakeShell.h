#pragma once
// A shell that records what it was asked to start or open and answers with an
// outcome chosen by the test.

#include "fakes/CallLog.h"
#include "platform/Shell.h"

namespace qvz::testing {

class FakeShell final : public platform::Shell {
public:
    explicit FakeShell(CallLog& log)
        : m_log(log)
    {
    }

    platform::ShellOutcome startProgram(const std::vector<std::string>& command, const std::string& directory) override
    {
        std::string line = "shell.startProgram";
        for (const std::string& argument : command)
            line += " " + argument;
        m_log.add(line + " in " + (directory.empty() ? "(none)" : directory));
        return outcome;
    }
    platform::ShellOutcome open(const std::string& target) override
    {
        m_log.add("shell.open " + target);
        return outcome;
    }
    void openWith(const std::string& target) override { m_log.add("shell.openWith " + target); }

    platform::ShellOutcome outcome = platform::ShellOutcome::Started;

private:
    CallLog& m_log;
};

}
