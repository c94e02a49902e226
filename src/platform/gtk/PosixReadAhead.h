#pragma once
// Reading ahead on a thread of its own, through POSIX reads.

#include "platform/ReadAhead.h"

#include <memory>

namespace qvz::gtk {

class PosixReadAhead final : public platform::ReadAhead {
public:
    PosixReadAhead();
    // Stops after the piece being read; never waits for the medium.
    ~PosixReadAhead() override;
    PosixReadAhead(const PosixReadAhead&) = delete;
    PosixReadAhead& operator=(const PosixReadAhead&) = delete;

    void readAhead(const std::string& path, uint64_t maxBytes) override;
    bool waitForReads(int timeoutMilliseconds) override;

    struct Queue;

private:
    // Shared with the thread, which may outlive this object while a read of
    // a slow or removed medium holds it.
    std::shared_ptr<Queue> m_queue;
};

}
