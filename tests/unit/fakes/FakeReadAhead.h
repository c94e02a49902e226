#pragma once
// Reading ahead as the call log sees it: what was asked, in the program's
// order among the other calls; nothing is read.

#include "fakes/CallLog.h"
#include "platform/ReadAhead.h"

#include <string>

namespace qvz::testing {

class FakeReadAhead final : public platform::ReadAhead {
public:
    explicit FakeReadAhead(CallLog& log)
        : m_log(log)
    {
    }

    void readAhead(const std::string& path, uint64_t maxBytes) override
    {
        m_log.add("readAhead " + path + " " + std::to_string(maxBytes));
    }
    bool waitForReads(int timeoutMilliseconds) override
    {
        m_log.add("readAhead.wait " + std::to_string(timeoutMilliseconds));
        return true;
    }

private:
    CallLog& m_log;
};

}
