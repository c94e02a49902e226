#pragma once
// The one door through which every event from the windowing system, the web
// view and the media framework enters the program. Backends call dispatch()
// from each native callback; the program's implementation catches whatever the
// handler throws and reports it, so no exception ever unwinds through C code.
// The program may hold the events that dispatch() brings and handle them
// later, in order (it does through the start-up pause); a callback that needs
// the program's answer before it returns (what to draw, whether a navigation
// may go) uses answer(), which the program never holds.

#include <functional>

namespace qvz::platform {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void dispatch(const std::function<void()>& handler) noexcept = 0;
    virtual void answer(const std::function<void()>& handler) noexcept { dispatch(handler); }
};

}
