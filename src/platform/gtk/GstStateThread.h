#pragma once
// A thread of the music player's own for the pipeline's state changes, and
// the lock it is built on. The read-ahead (PosixReadAhead) runs its reads on
// one as well: jobs one at a time, in order, on a thread nobody joins.
//
// Changing the state of an audio sink waits on the sound server (connecting,
// corking, flushing) for as long as the server does not answer: a stopped
// (SIGSTOP) server never does. The program's thread only asks; this thread
// waits. It is built on GLib's mutex and condition rather than the standard
// library's, whose timed waits need a newer C++ runtime than the program asks
// of the systems it runs on.

#include <glib.h>

#include <functional>
#include <memory>

namespace qvz::gtk {

// A GLib mutex and a condition on it, set up and cleared with their owner:
// the state two threads share derives from it.
struct MutexAndCondition {
    MutexAndCondition()
    {
        g_mutex_init(&mutex);
        g_cond_init(&changed);
    }
    ~MutexAndCondition()
    {
        g_cond_clear(&changed);
        g_mutex_clear(&mutex);
    }
    MutexAndCondition(const MutexAndCondition&) = delete;
    MutexAndCondition& operator=(const MutexAndCondition&) = delete;

    GMutex mutex;
    GCond changed;
};

// Holds a GLib mutex for its scope.
class Locked {
public:
    explicit Locked(GMutex& mutex)
        : m_mutex(mutex)
    {
        g_mutex_lock(&m_mutex);
    }
    ~Locked() { g_mutex_unlock(&m_mutex); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // Waits on `condition` until `done` holds or the monotonic clock passes
    // `deadline` (forever when negative); whether `done` holds.
    template<typename Done>
    bool waitUntil(GCond& condition, gint64 deadline, Done done)
    {
        while (!done()) {
            if (deadline < 0)
                g_cond_wait(&condition, &m_mutex);
            else if (!g_cond_wait_until(&condition, &m_mutex, deadline))
                return done();
        }
        return true;
    }

private:
    GMutex& m_mutex;
};

// One thread that makes a pipeline's state changes, in the order asked.
// Changing the state of a sink waits on the sound server (connecting,
// corking, flushing), for as long as the server does not answer; the
// program's thread only asks. The thread ends by itself once finish() has
// been called and what was asked before has been done; it keeps what its
// jobs hold until then, so a thread stuck on a frozen server holds only its
// own pipeline.
class StateThread {
public:
    // `name` names the thread for debuggers and /proc.
    explicit StateThread(const char* name = "qvz-player-state");
    // finish()es; the thread goes on alone with what was asked.
    ~StateThread();
    StateThread(const StateThread&) = delete;
    StateThread& operator=(const StateThread&) = delete;

    // Queues a job; jobs run one at a time, in the order posted.
    void post(std::function<void()> job);
    // Waits at most `bound` microseconds for what was asked so far to be
    // done; whether it was.
    bool waitIdle(gint64 bound);
    // Lets the thread end once the jobs posted so far have run.
    void finish();

private:
    struct Shared;
    static gpointer run(gpointer shared);

    std::shared_ptr<Shared> m_shared;
};

}
