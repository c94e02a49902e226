#include "platform/gtk/PosixReadAhead.h"

#include "platform/gtk/GstStateThread.h"

#include <glib.h>

#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qvz::gtk {

namespace {
// The size of each read: the kernel's own readahead window, so that the
// medium is asked for long runs in order.
constexpr size_t kPieceBytes = 128 * 1024;
}

// Built on GLib's mutex and condition, as the player's state thread is: the
// standard library's waits need a newer C++ runtime than the program asks of
// the systems it runs on.
struct PosixReadAhead::Queue : MutexAndCondition {
    std::deque<std::pair<std::string, uint64_t>> files;
    // Asked for and not yet read to the end, the one being read included.
    size_t pending = 0;
    bool stopping = false;
    bool threadStarted = false;
};

namespace {

using Queue = PosixReadAhead::Queue;

// Reads the file's first `maxBytes` and drops them: the page cache keeps them.
void readFile(Queue& queue, const std::string& path, uint64_t maxBytes)
{
    // O_NONBLOCK: a FIFO is refused below rather than waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::vector<char> piece(kPieceBytes);
        uint64_t done = 0;
        while (done < maxBytes) {
            {
                Locked lock(queue.mutex);
                if (queue.stopping)
                    break;
            }
            size_t size = static_cast<size_t>(std::min<uint64_t>(piece.size(), maxBytes - done));
            ssize_t count = ::read(fd, piece.data(), size);
            if (count <= 0)
                break;
            done += static_cast<uint64_t>(count);
        }
    }
    ::close(fd);
}

gpointer serve(gpointer data)
{
    std::unique_ptr<std::shared_ptr<Queue>> owned(static_cast<std::shared_ptr<Queue>*>(data));
    Queue& queue = **owned;
    for (;;) {
        std::pair<std::string, uint64_t> file;
        {
            Locked lock(queue.mutex);
            lock.waitUntil(queue.changed, -1, [&] { return queue.stopping || !queue.files.empty(); });
            if (queue.stopping)
                return nullptr;
            file = std::move(queue.files.front());
            queue.files.pop_front();
        }
        readFile(queue, file.first, file.second);
        Locked lock(queue.mutex);
        --queue.pending;
        g_cond_broadcast(&queue.changed);
    }
}

}

PosixReadAhead::PosixReadAhead()
    : m_queue(std::make_shared<Queue>())
{
}

PosixReadAhead::~PosixReadAhead()
{
    Locked lock(m_queue->mutex);
    m_queue->stopping = true;
    g_cond_broadcast(&m_queue->changed);
}

void PosixReadAhead::readAhead(const std::string& path, uint64_t maxBytes)
{
    Locked lock(m_queue->mutex);
    m_queue->files.emplace_back(path, maxBytes);
    ++m_queue->pending;
    g_cond_broadcast(&m_queue->changed);
    if (!m_queue->threadStarted) {
        // Started with the first file, so that a program that reads nothing
        // ahead has no such thread. Not joined: a read of a medium that
        // stopped answering must not hold the program's end.
        m_queue->threadStarted = true;
        g_thread_unref(g_thread_new("qvz-read-ahead", serve, new std::shared_ptr<Queue>(m_queue)));
    }
}

bool PosixReadAhead::waitForReads(int timeoutMilliseconds)
{
    Locked lock(m_queue->mutex);
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(std::max(timeoutMilliseconds, 0)) * 1000;
    return lock.waitUntil(m_queue->changed, deadline, [&] { return m_queue->pending == 0; });
}

}
