#pragma once
// Reading ahead on a thread of its own, through POSIX reads.

#include "platform/ReadAhead.h"
#include "platform/gtk/GstStateThread.h"

#include <atomic>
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

private:
    // Shared with the reads queued on the thread, which may outlive this
    // object while a read of a slow or removed medium holds it.
    std::shared_ptr<std::atomic<bool>> m_stopping;
    // The thread the reads run on, one at a time in the order asked; made
    // with the first read.
    std::unique_ptr<StateThread> m_thread;
};

}
