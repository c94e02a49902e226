#pragma once
// Calls the program asks the event loop to make later, on its own thread.
//
// Implemented (gtk/GtkApplication): GLib idle and timeout sources on the
// default main context; each call enters the program through the event sink.
// Calls still pending when the application object goes are dropped.

#include <functional>

namespace qvz::platform {

class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Runs the function once the events already waiting have been handled,
    // as a notice of a device would arrive.
    virtual void post(std::function<void()> function) = 0;
    // The same, once the given time has passed.
    virtual void postAfter(int milliseconds, std::function<void()> function) = 0;
};

}
