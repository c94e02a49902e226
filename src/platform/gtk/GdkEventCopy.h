#pragma once
// Owners for copies of GDK events. GTK frees the event it hands a signal
// handler as soon as the handler returns, and gtk_get_current_event() gives a
// copy the caller must free; a handler that acts on an event later (the
// program may hold it, through the start-up pause) keeps a copy of its own.

#include <gtk/gtk.h>

#include <memory>

namespace qvz::gtk {

struct GdkEventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};

// Owns one event: a copy, or what gtk_get_current_event() returned.
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

// A copy shared by the copies of a handler (std::function copies what it
// holds), freed with the last of them; null for no event.
using SharedGdkEvent = std::shared_ptr<const GdkEvent>;

inline SharedGdkEvent copyEvent(const GdkEvent* event)
{
    if (!event)
        return nullptr;
    return SharedGdkEvent(gdk_event_copy(event), GdkEventFree());
}

}
