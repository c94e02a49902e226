#include "platform/gtk/MainLoop.h"

#include <glib.h>

namespace qvz::gtk {

namespace {
GMainLoop* mainLoop = nullptr; // ours while runMainLoop() runs
}

void runMainLoop()
{
    GMainLoop* loop = g_main_loop_new(nullptr, TRUE);
    mainLoop = loop;
    g_main_loop_run(loop);
    mainLoop = nullptr;
    g_main_loop_unref(loop);
}

void quitMainLoop()
{
    if (mainLoop)
        g_main_loop_quit(mainLoop);
}

bool turnMainLoopUntil(const std::function<bool()>& done, std::chrono::microseconds bound)
{
    if (bound.count() <= 0)
        return done();
    // The bound wakes the loop even when no event comes; rounded up, so the
    // wait never ends before it. Its priority puts it before a stream of
    // other events that would keep the loop busy past the bound.
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(bound).count();
    bool over = false;
    guint timeout = g_timeout_add_full(G_PRIORITY_HIGH, static_cast<guint>(milliseconds),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &over, nullptr);
    bool held = done();
    while (!over && !held) {
        g_main_context_iteration(nullptr, TRUE);
        held = done();
    }
    if (!over)
        g_source_remove(timeout);
    return held;
}

}
