#include "startup/HoldingEventSink.h"

#include <cassert>
#include <utility>

namespace qvz {

void HoldingEventSink::dispatch(const std::function<void()>& handler) noexcept
{
    if (!m_holding) {
        m_program.dispatch(handler);
        return;
    }
    try {
        m_held.push_back(handler);
    } catch (...) {
        // Without the memory to keep it, the event is lost, as it would be
        // were the system to drop it; the program goes on.
    }
}

void HoldingEventSink::answer(const std::function<void()>& handler) noexcept
{
    m_program.answer(handler);
}

void HoldingEventSink::hold()
{
    assert(!m_holding && "hold() twice: release() the events held first");
    m_holding = true;
}

void HoldingEventSink::release()
{
    assert(m_holding && "release() without hold()");
    m_holding = false;
    // Posted rather than run here, so they reach the program from the loop,
    // as they would have had there been no pause, and after whatever the
    // caller does next.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& handler : held)
        m_loop.post(std::move(handler));
}

}
