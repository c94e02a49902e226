#pragma once
// The door the platform's events pass on their way to the program, which can
// hold them. While it holds (the start-up pause), every event waits, in the
// order it came; released, the events that waited go to the event loop in
// that order and enter the program when the loop next turns, through this
// same door, as any other call posted to the loop. An event that comes after
// the release passes at once.
//
// answer() is never held: its caller (a draw, a navigation to decide) needs
// the program's answer before it returns, and a held answer would come too
// late to mean anything.

#include "platform/EventLoop.h"
#include "platform/EventSink.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace qvz {

class HoldingEventSink final : public platform::EventSink {
public:
    // Passes events to `program`; the events held are handed to `loop` on
    // release. Both outlive this sink.
    HoldingEventSink(platform::EventSink& program, platform::EventLoop& loop)
        : m_program(program)
        , m_loop(loop)
    {
    }

    void dispatch(const std::function<void()>& handler) noexcept override;
    void answer(const std::function<void()>& handler) noexcept override;

    // From now on events wait until release().
    void hold();
    // Ends the holding; see above for where the events that waited go.
    void release();

    bool holding() const { return m_holding; }
    std::size_t heldCount() const { return m_held.size(); }

private:
    platform::EventSink& m_program;
    platform::EventLoop& m_loop;
    bool m_holding = false;
    std::vector<std::function<void()>> m_held;
};

}
