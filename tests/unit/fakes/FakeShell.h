#pragma once
// A shell that records what it was asked to start or open and answers with an
// outcome chosen by the test.

#include "fakes/CallLog.h"
#include "platform/Shell.h"

#include <map>
#include <string>
#include <vector>

namespace qvz::testing {

class FakeShell final : public platform::Shell {
public:
    explicit FakeShell(CallLog& log)
        : m_log(log)
    {
    }

    platform::ProgramStart startProgram(const std::vector<std::string>& command, const std::string& directory) override
    {
        std::string line = "shell.startProgram";
        for (const std::string& argument : command)
            line += " " + argument;
        m_log.add(line + " in " + (directory.empty() ? "(none)" : directory));
        if (auto refusal = refusals.find(command.empty() ? std::string() : command.front()); refusal != refusals.end())
            return refusal->second;
        return { outcome, outcome == platform::ShellOutcome::Started ? "" : "Permission denied" };
    }
    platform::ShellOutcome open(const std::string& target) override
    {
        m_log.add("shell.open " + target);
        return outcome;
    }
    void openWith(const std::string& target) override { m_log.add("shell.openWith " + target); }

    platform::ShellOutcome outcome = platform::ShellOutcome::Started;
    // How the system answers a start of these programs (by command[0]),
    // whatever `outcome` says.
    std::map<std::string, platform::ProgramStart> refusals;

private:
    CallLog& m_log;
};

}
