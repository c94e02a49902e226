/*
 * Runs posted jobs one at a time, in order, on a GLib thread that is never joined. The owner and
 * the thread share one Shared block by shared_ptr: post appends a job and wakes the thread, which
 * pops it under the lock, runs it unlocked, then clears busy and broadcasts so waitIdle can see
 * the end.
 */
#include "platform/gtk/GstStateThread.h"

#include <deque>

namespace qvz::gtk {

struct StateThread::Shared : MutexAndCondition {
    std::deque<std::function<void()>> jobs;
    // True while a popped job runs outside the lock, so waitIdle does not count an empty queue as
    // idle during it.
    bool busy = false;
    bool finishing = false;
};

StateThread::StateThread(const char* name)
    : m_shared(std::make_shared<Shared>())
{
    // The thread holds its own reference to the shared state and lets it go
    // as it ends; no one joins it.
    g_thread_unref(g_thread_new(name, run, new std::shared_ptr<Shared>(m_shared)));
}

StateThread::~StateThread()
{
    finish();
}

void StateThread::post(std::function<void()> job)
{
    Locked lock(m_shared->mutex);
    m_shared->jobs.push_back(std::move(job));
    g_cond_broadcast(&m_shared->changed);
}

bool StateThread::waitIdle(gint64 bound)
{
    Shared& shared = *m_shared;
    Locked lock(shared.mutex);
    return lock.waitUntil(shared.changed, g_get_monotonic_time() + bound,
        [&shared] { return shared.jobs.empty() && !shared.busy; });
}

void StateThread::finish()
{
    Locked lock(m_shared->mutex);
    m_shared->finishing = true;
    g_cond_broadcast(&m_shared->changed);
}

gpointer StateThread::run(gpointer data)
{
    // Frees the heap copy made in the constructor as the thread returns, so Shared outlives
    // whichever of owner and thread goes last.
    std::unique_ptr<std::shared_ptr<Shared>> owned(static_cast<std::shared_ptr<Shared>*>(data));
    Shared& shared = **owned;
    for (;;) {
        std::function<void()> job;
        {
            Locked lock(shared.mutex);
            lock.waitUntil(shared.changed, -1, [&shared] { return !shared.jobs.empty() || shared.finishing; });
            // Jobs posted before finish still run: the thread returns only once finishing is set
            // and the queue is empty.
            if (shared.jobs.empty())
                return nullptr;
            job = std::move(shared.jobs.front());
            shared.jobs.pop_front();
            shared.busy = true;
        }
        job();
        // Releases what the job captured before busy goes false, so a caller of waitIdle sees
        // those captures already gone.
        job = nullptr;
        Locked lock(shared.mutex);
        shared.busy = false;
        g_cond_broadcast(&shared.changed);
    }
}

}
