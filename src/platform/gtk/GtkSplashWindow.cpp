#include "platform/gtk/GtkSplashWindow.h"

#include "platform/gtk/GtkMainWindow.h"
#include "platform/gtk/MainLoop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib's None would shadow RevealEffect::None.
#undef None

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace qvz::gtk {

namespace {

constexpr int64_t kFrameInterval = G_USEC_PER_SEC / 60;
// A window manager that never maps the window must not hang start-up.
constexpr std::chrono::seconds kMapTimeout { 3 };
// Nor one that never lets go of a closed window.
constexpr int64_t kReleaseTimeout = G_USEC_PER_SEC;
// Nor a compositor that stops asking for frames (it may, for a window that
// nobody can see): the last frame is awaited this long after the effect ends.
constexpr std::chrono::milliseconds kLastFrameTimeout { 500 };
// Nor a window that never comes after a hidden splash (or never draws): past
// this the splash leaves the screen anyway. It outlasts the main window's
// longest wait for its page's first drawing.
constexpr guint kCoverTimeoutMilliseconds = 8000;

// Splashes hidden by the program and still on the screen.
int splashesAwaitingCover = 0;

// True while the window manager still lists a window that no longer exists:
// it has not yet handled that window's destruction, so the frame it drew
// around the window is still on the screen. X11 only; elsewhere false.
bool windowManagerHoldsClosedWindow(GdkDisplay* display)
{
    if (!GDK_IS_X11_DISPLAY(display))
        return false;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Atom clientList = gdk_x11_get_xatom_by_name_for_display(display, "_NET_CLIENT_LIST");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), clientList, 0, 65536, False, XA_WINDOW, &type,
            &format, &count, &remaining, &data) != Success || !data)
        return false;
    bool holds = false;
    if (type == XA_WINDOW && format == 32) {
        // Format-32 properties come back as longs, whatever their size.
        auto* windows = reinterpret_cast<unsigned long*>(data);
        gdk_x11_display_error_trap_push(display);
        for (unsigned long i = 0; i < count && !holds; ++i) {
            XWindowAttributes attributes;
            holds = XGetWindowAttributes(xdisplay, windows[i], &attributes) == 0;
        }
        gdk_x11_display_error_trap_pop_ignored(display);
    }
    XFree(data);
    return holds;
}

// How far an effect of `total` microseconds that began at `start` has come.
double progressSince(int64_t start, int64_t total)
{
    if (total <= 0)
        return 1.0;
    return std::min(1.0, static_cast<double>(g_get_monotonic_time() - start) / static_cast<double>(total));
}

// A surface covering `width` by `height` window pixels at the screen's
// resolution, so that nothing drawn on it is enlarged on the way to the screen.
cairo_surface_t* createWindowSurface(cairo_format_t format, int width, int height, int scale)
{
    cairo_surface_t* surface = cairo_image_surface_create(format, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    return surface;
}

void destroySurface(cairo_surface_t*& surface)
{
    if (surface)
        cairo_surface_destroy(surface);
    surface = nullptr;
}

}

GtkSplashWindow::GtkSplashWindow(platform::EventSink& events)
    : m_events(events)
    , m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL))
{
    gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(m_window), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
    gtk_widget_set_app_paintable(m_window, TRUE);
    m_signals.connect(m_window, "draw", handleDraw, this);
    // The splash lives until the program ends and only start-up hides it. A
    // close asked by the window manager or compositor would otherwise destroy
    // the window under us; while the splash is up nobody may close it.
    m_signals.connect(m_window, "delete-event", gtk_true, nullptr);
}

GtkSplashWindow::~GtkSplashWindow()
{
    endHandOver();
    // Destroying the window emits signals, which must not reach us half gone.
    m_signals.disconnectAll();
    gtk_widget_destroy(m_window);
    destroySurface(m_behind);
    destroySurface(m_finished);
}

platform::Size GtkSplashWindow::desktopSize()
{
    GdkRectangle box = desktopBox();
    return { box.width, box.height };
}

int GtkSplashWindow::scaleFactor()
{
    return std::max(gtk_widget_get_scale_factor(m_window), 1);
}

void GtkSplashWindow::setWidth(int width)
{
    m_width = std::max(width, 1);
    gtk_widget_set_size_request(m_window, m_width, m_height);
}

void GtkSplashWindow::setHeight(int height)
{
    m_height = std::max(height, 1);
    gtk_widget_set_size_request(m_window, m_width, m_height);
}

void GtkSplashWindow::setPicture(platform::Picture picture)
{
    m_picture = std::move(picture);
}

void GtkSplashWindow::prepareSurfaces(int x, int y)
{
    destroySurface(m_finished);
    destroySurface(m_behind);

    // The finished window: the theme's window background, the colour of
    // dialogs and buttons, with the picture over it from the top-left corner.
    // All surfaces have the screen's resolution: a picture made for it is
    // drawn pixel for pixel, and an ordinary one enlarged as GTK would.
    int scale = scaleFactor();
    m_finished = createWindowSurface(CAIRO_FORMAT_RGB24, m_width, m_height, scale);
    cairo_t* cr = cairo_create(m_finished);
    gtk_render_background(gtk_widget_get_style_context(m_window), cr, 0, 0, m_width, m_height);
    if (m_picture.width > 0 && m_picture.height > 0) {
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_picture.width, m_picture.height);
        cairo_surface_flush(picture);
        unsigned char* data = cairo_image_surface_get_data(picture);
        int stride = cairo_image_surface_get_stride(picture);
        for (int row = 0; row < m_picture.height; ++row)
            std::memcpy(data + static_cast<ptrdiff_t>(row) * stride,
                &m_picture.pixels[static_cast<size_t>(row) * static_cast<size_t>(m_picture.width)],
                static_cast<size_t>(m_picture.width) * 4);
        cairo_surface_mark_dirty(picture);
        cairo_surface_set_device_scale(picture, m_picture.scale, m_picture.scale);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_surface_destroy(picture);
    }
    cairo_destroy(cr);

    // What lies behind: under a compositing manager the window is simply
    // transparent where the effect has not yet reached; without one, X11 lets
    // us read the screen before our window covers it.
    GdkScreen* screen = gtk_widget_get_screen(m_window);
    if (gdk_screen_is_composited(screen)) {
        m_behind = createWindowSurface(CAIRO_FORMAT_ARGB32, m_width, m_height, scale);
        return;
    }
    m_behind = createWindowSurface(CAIRO_FORMAT_RGB24, m_width, m_height, scale);
    GdkWindow* root = gdk_screen_get_root_window(screen);
    GdkRectangle wanted { x, y, m_width, m_height };
    GdkRectangle screenArea { 0, 0, gdk_window_get_width(root), gdk_window_get_height(root) };
    GdkRectangle visible;
    if (!gdk_rectangle_intersect(&wanted, &screenArea, &visible))
        return;
    GdkPixbuf* desktop = gdk_pixbuf_get_from_window(root, visible.x, visible.y, visible.width, visible.height);
    if (!desktop)
        return;
    // The capture comes at the screen's resolution (its size is the area's
    // times the scale), so it goes through a surface of that scale.
    cairo_surface_t* captured = gdk_cairo_surface_create_from_pixbuf(desktop, scale, nullptr);
    g_object_unref(desktop);
    cr = cairo_create(m_behind);
    cairo_set_source_surface(cr, captured, visible.x - x, visible.y - y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(captured);
}

void GtkSplashWindow::show()
{
    if (m_handingOver)
        leaveScreen();
    GdkRectangle box = desktopBox();
    int x = box.x + (box.width - m_width) / 2;
    int y = box.y + (box.height - m_height) / 2;

    GdkScreen* screen = gtk_widget_get_screen(m_window);
    if (gdk_screen_is_composited(screen) && !gtk_widget_get_realized(m_window)) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(m_window, visual);
    }
    gtk_window_move(GTK_WINDOW(m_window), x, y);
    gtk_window_resize(GTK_WINDOW(m_window), m_width, m_height);
    waitUntilClosedWindowsAreGone();
    prepareSurfaces(x, y);

    bool animated = m_effect != platform::RevealEffect::None && m_duration > 0;
    m_frames = std::make_unique<RevealFrames>(animated ? m_effect : platform::RevealEffect::None, m_width, m_height);
    m_progress = animated ? 0.0 : 1.0;
    m_exposed = false;
    m_drawnFrames = 0;
    m_framesThroughClock = !GDK_IS_X11_DISPLAY(gtk_widget_get_display(m_window));
    gtk_widget_show(m_window);
    waitUntilMapped();
    if (m_framesThroughClock)
        revealThroughFrameClock();
    else
        reveal();
}

void GtkSplashWindow::waitUntilClosedWindowsAreGone()
{
    // An error box closed just before (a picture that could not be read) is
    // destroyed at once, but the window manager removes its frame only when
    // it gets to that event. Capturing the desktop before then would blend
    // the box into the reveal, so we wait until the window manager no longer
    // lists a window that is gone. Without a window manager our own requests
    // reach the server in order, and the round trip of the check suffices.
    GdkDisplay* display = gtk_widget_get_display(m_window);
    int64_t deadline = g_get_monotonic_time() + kReleaseTimeout;
    while (windowManagerHoldsClosedWindow(display) && g_get_monotonic_time() < deadline)
        g_usleep(1000);
    gdk_display_sync(display);
}

void GtkSplashWindow::waitUntilMapped()
{
    // Drawing before the window is on the screen would be lost: the window
    // manager maps its frame after our window, and the first expose clears
    // what was drawn before it. So we wait for that expose (the draw handler
    // has then run once). Nothing but the splash exists yet, so handling the
    // events that arrive meanwhile touches nothing else.
    GdkWindow* window = gtk_widget_get_window(m_window);
    if (!window)
        return;
    turnMainLoopUntil(
        [this, window] { return m_exposed && !(gdk_window_get_state(window) & GDK_WINDOW_STATE_WITHDRAWN); },
        kMapTimeout);
}

int64_t GtkSplashWindow::revealLength() const
{
    return m_progress >= 1.0 ? 0 : static_cast<int64_t>(m_duration) * 1000;
}

void GtkSplashWindow::reveal()
{
    // The frames are drawn straight onto the window, without the event loop:
    // the effect must run to its end inside show(), and no other event may be
    // handled meanwhile. Each frame shows the effect at the time it is drawn,
    // so a slow frame delays nothing and the last one is drawn on time.
    m_figures = {};
    int64_t start = g_get_monotonic_time();
    int64_t total = revealLength();
    for (;;) {
        double progress = progressSince(start, total);
        paintNow(progress);
        ++m_figures.frames;
        if (progress >= 1.0)
            break;
        int64_t next = start + m_figures.frames * kFrameInterval;
        int64_t wait = std::min(next, start + total) - g_get_monotonic_time();
        if (wait > 0)
            g_usleep(static_cast<gulong>(wait));
    }
    m_figures.revealMicroseconds = g_get_monotonic_time() - start;
}

void GtkSplashWindow::revealThroughFrameClock()
{
    // A Wayland window shows a frame only when GTK commits it, which happens
    // at the end of a frame-clock cycle and never for drawing done outside
    // one: frames drawn straight onto the window, as on X11, would all stay
    // unseen. So here the draw handler draws each frame when the compositor
    // asks for the next one, and the loop handles events until the effect
    // has ended. Nothing but the splash exists yet, so handling them touches
    // nothing else, and show() still returns only after the last frame.
    // Each frame is timed as the frame clock begins it (advanceReveal()), so
    // its picture shows the effect at the time it reaches the screen.
    m_figures = {};
    int framesBefore = m_drawnFrames;
    m_revealStart = g_get_monotonic_time();
    m_revealLength = revealLength();
    if (m_revealLength > 0) {
        guint tick = gtk_widget_add_tick_callback(m_window, advanceReveal, this, nullptr);
        // Ends as the effect does: nothing but time makes the effect end.
        turnMainLoopUntil([this] { return progressSince(m_revealStart, m_revealLength) >= 1.0; },
            std::chrono::microseconds(m_revealLength));
        gtk_widget_remove_tick_callback(m_window, tick);
    }
    drawThroughFrameClock(1.0, kLastFrameTimeout);
    m_figures.frames = m_drawnFrames - framesBefore;
    m_figures.revealMicroseconds = g_get_monotonic_time() - m_revealStart;
}

gboolean GtkSplashWindow::advanceReveal(GtkWidget* widget, GdkFrameClock*, gpointer data)
{
    auto* self = static_cast<GtkSplashWindow*>(data);
    self->m_progress = progressSince(self->m_revealStart, self->m_revealLength);
    gtk_widget_queue_draw(widget);
    return G_SOURCE_CONTINUE;
}

void GtkSplashWindow::drawThroughFrameClock(double progress, std::chrono::microseconds bound)
{
    // Returns once the frame has been drawn and handed to the compositor, or
    // after `bound`: a frame that is never shown must not hold start-up.
    m_progress = progress;
    int framesBefore = m_drawnFrames;
    gtk_widget_queue_draw(m_window);
    turnMainLoopUntil([this, framesBefore] { return m_drawnFrames != framesBefore; }, bound);
    // The commit follows the draw within the same frame-clock cycle; sending
    // it now puts the frame on the screen before any blocking step.
    gdk_display_flush(gtk_widget_get_display(m_window));
}

void GtkSplashWindow::paintNow(double progress)
{
    m_progress = progress;
    GdkWindow* window = gtk_widget_get_window(m_window);
    if (!window)
        return;
    cairo_rectangle_int_t area { 0, 0, m_width, m_height };
    cairo_region_t* region = cairo_region_create_rectangle(&area);
    GdkDrawingContext* context = gdk_window_begin_draw_frame(window, region);
    drawFrame(gdk_drawing_context_get_cairo_context(context), progress);
    gdk_window_end_draw_frame(window, context);
    cairo_region_destroy(region);
    // A round trip, so the frame is on the screen before the next one is timed.
    gdk_display_sync(gdk_window_get_display(window));
}

void GtkSplashWindow::drawFrame(cairo_t* cr, double progress)
{
    if (m_frames && m_behind && m_finished)
        m_frames->draw(cr, m_behind, m_finished, progress);
}

void GtkSplashWindow::repaint()
{
    if (m_framesThroughClock && gtk_widget_get_mapped(m_window))
        drawThroughFrameClock(1.0, kLastFrameTimeout);
    else
        paintNow(1.0);
}

void GtkSplashWindow::hide()
{
    if (m_handingOver)
        return;
    if (gtk_widget_get_mapped(m_window) && gtk_widget_get_realized(m_window))
        awaitCover();
    else
        leaveScreen();
}

bool GtkSplashWindow::awaitingCover()
{
    return splashesAwaitingCover > 0;
}

void GtkSplashWindow::awaitCover()
{
    // Hidden as far as the program knows, the splash stays on the screen as
    // it was last drawn until the next window has drawn itself: unmapped now,
    // it would leave the bare desktop while that window loads its page. The
    // next window is the first top-level window of ours, other than the
    // splash, that the X server exposes (it is then on the screen, and GTK
    // draws it in its next frame) or, on Wayland, that is mapped (its first
    // drawn frame is then committed). The main window comes so, or an error
    // box that comes before it.
    m_handingOver = true;
    ++splashesAwaitingCover;
    GdkDisplay* display = gtk_widget_get_display(m_window);
    if (GDK_IS_X11_DISPLAY(display)) {
        gdk_window_add_filter(nullptr, noteExposure, this);
        m_exposureFilter = true;
    } else {
        m_mapHook = g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, noteMapped, this,
            nullptr);
    }
    m_coverLate = g_timeout_add(kCoverTimeoutMilliseconds, handleCoverLate, this);
}

GdkFilterReturn GtkSplashWindow::noteExposure(GdkXEvent* native, GdkEvent*, gpointer data)
{
    auto* self = static_cast<GtkSplashWindow*>(data);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type == Expose) {
        GdkDisplay* display = gtk_widget_get_display(self->m_window);
        if (GdkWindow* window = gdk_x11_window_lookup_for_display(display, event->xexpose.window))
            self->considerCover(window);
    }
    return GDK_FILTER_CONTINUE;
}

gboolean GtkSplashWindow::noteMapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
{
    auto* self = static_cast<GtkSplashWindow*>(data);
    auto* object = count > 0 ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
    // An off-screen window (the main window's stage) is never on the screen.
    if (object && GTK_IS_WINDOW(object) && !GTK_IS_OFFSCREEN_WINDOW(object)) {
        if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(object)))
            self->considerCover(window);
    }
    // The hook stays until endHandOver() removes it.
    return TRUE;
}

void GtkSplashWindow::considerCover(GdkWindow* window)
{
    if (m_coverDrawn || window == gtk_widget_get_window(m_window)
        || gdk_window_get_window_type(window) != GDK_WINDOW_TOPLEVEL)
        return;
    // A window of GTK's own (a menu, a tooltip) is no window of the program.
    gpointer owner = nullptr;
    gdk_window_get_user_data(window, &owner);
    if (!owner || !GTK_IS_WINDOW(owner) || gtk_window_get_window_type(GTK_WINDOW(owner)) != GTK_WINDOW_TOPLEVEL)
        return;
    // Each top-level window has a frame clock of its own. Its next
    // after-paint comes once the frame that draws the exposed (or newly
    // mapped) window has been sent: GTK handles waiting events before it
    // draws. On Wayland GDK's own after-paint handler, connected as the
    // window was made, has committed the frame before ours runs.
    GdkFrameClock* clock = gdk_window_get_frame_clock(window);
    if (!clock)
        return;
    m_coverDrawn = std::make_unique<SignalConnection>(clock,
        g_signal_connect(clock, "after-paint", G_CALLBACK(handleCoverDrawn), this));
}

void GtkSplashWindow::handleCoverDrawn(GdkFrameClock*, gpointer data)
{
    static_cast<GtkSplashWindow*>(data)->leaveScreen();
}

gboolean GtkSplashWindow::handleCoverLate(gpointer data)
{
    auto* self = static_cast<GtkSplashWindow*>(data);
    self->m_coverLate = 0;
    self->leaveScreen();
    return G_SOURCE_REMOVE;
}

void GtkSplashWindow::endHandOver()
{
    if (!m_handingOver)
        return;
    m_handingOver = false;
    --splashesAwaitingCover;
    if (m_exposureFilter)
        gdk_window_remove_filter(nullptr, noteExposure, this);
    m_exposureFilter = false;
    if (m_mapHook)
        g_signal_remove_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), m_mapHook);
    m_mapHook = 0;
    if (m_coverLate)
        g_source_remove(m_coverLate);
    m_coverLate = 0;
    m_coverDrawn.reset();
}

void GtkSplashWindow::leaveScreen()
{
    endHandOver();
    // The requests that drew the next window went before this one on the
    // same connection, so the X server has them on the screen first.
    gtk_widget_hide(m_window);
    if (GdkDisplay* display = gtk_widget_get_display(m_window))
        gdk_display_flush(display);
}

gboolean GtkSplashWindow::handleDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<GtkSplashWindow*>(data);
    self->m_exposed = true;
    ++self->m_drawnFrames;
    self->m_events.answer([self, cr] { self->drawFrame(cr, self->m_progress); });
    return TRUE;
}

}
