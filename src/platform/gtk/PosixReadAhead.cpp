#include "platform/gtk/PosixReadAhead.h"

#include <glib.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvz::gtk {

namespace {
// The size of each read: the kernel's own readahead window, so that the
// medium is asked for long runs in order.
constexpr size_t kPieceBytes = 128 * 1024;

// Reads the file's first `maxBytes` and drops them: the page cache keeps them.
void readFile(const std::string& path, uint64_t maxBytes, const std::atomic<bool>& stopping)
{
    // O_NONBLOCK: a FIFO is refused below rather than waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::vector<char> piece(kPieceBytes);
        uint64_t done = 0;
        while (done < maxBytes && !stopping) {
            size_t size = static_cast<size_t>(std::min<uint64_t>(piece.size(), maxBytes - done));
            ssize_t count = ::read(fd, piece.data(), size);
            if (count <= 0)
                break;
            done += static_cast<uint64_t>(count);
        }
    }
    ::close(fd);
}
}

PosixReadAhead::PosixReadAhead()
    : m_stopping(std::make_shared<std::atomic<bool>>(false))
{
}

PosixReadAhead::~PosixReadAhead()
{
    // The reads still queued find the flag at once; the thread goes on alone
    // with the piece it is reading.
    *m_stopping = true;
}

void PosixReadAhead::readAhead(const std::string& path, uint64_t maxBytes)
{
    // Started with the first file, so that a program that reads nothing
    // ahead has no such thread.
    if (!m_thread)
        m_thread = std::make_unique<StateThread>("qvz-read-ahead");
    m_thread->post([path, maxBytes, stopping = m_stopping] { readFile(path, maxBytes, *stopping); });
}

bool PosixReadAhead::waitForReads(int timeoutMilliseconds)
{
    return !m_thread || m_thread->waitIdle(static_cast<gint64>(std::max(timeoutMilliseconds, 0)) * 1000);
}

}
