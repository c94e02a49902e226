#pragma once
// The splash as a GTK window.
//
// Implemented: an undecorated splash-screen window of a fixed size, centred
// on the box spanning all monitors; the theme's window background (the
// button-face colour) with the picture over it from the top-left corner; the
// reveal effects of RevealEffects drawn straight onto the window, frame after
// frame, paced by the monotonic clock. On X11 without a compositing manager
// the desktop area behind the window is captured before it maps; with one,
// the window is translucent while it is revealed. On Wayland, where no
// desktop can be read, the window is always translucent, and the compositor
// places it.
// When the program hides the splash, its window stays on the screen until the
// next window of the program has drawn its first frame over it (or under
// it, where the window manager keeps the splash on top): the screen goes from
// the splash straight to that window, with no moment of bare desktop between.
// On X11 that frame is the first drawn after the window's exposure, the one
// that reaches the screen; on Wayland the first committed after its map.
// Not done: pacing by the display's frame clock (vsync) on X11. Frames are
// drawn every 1/60 s there, which Xvfb and ordinary displays accept. On
// Wayland a frame reaches the screen only through the frame clock, so there
// the compositor paces the frames.

#include "platform/EventSink.h"
#include "platform/SplashWindow.h"
#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/RevealEffects.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace qvz::gtk {

class GtkSplashWindow final : public platform::SplashWindow {
public:
    explicit GtkSplashWindow(platform::EventSink& events);
    ~GtkSplashWindow() override;
    GtkSplashWindow(const GtkSplashWindow&) = delete;
    GtkSplashWindow& operator=(const GtkSplashWindow&) = delete;

    platform::Size desktopSize() override;
    int scaleFactor() override;
    void setWidth(int width) override;
    void setHeight(int height) override;
    void setPicture(platform::Picture picture) override;
    void setTransition(platform::RevealEffect effect) override { m_effect = effect; }
    void setTransitionDuration(int milliseconds) override { m_duration = milliseconds; }
    void show() override;
    void repaint() override;
    void hide() override;

    // What the last show drew: for measurements only.
    struct ShowFigures {
        int frames = 0;
        int64_t revealMicroseconds = 0;
    };
    ShowFigures lastShow() const { return m_figures; }

    // Whether a splash the program has hidden is still on the screen, waiting
    // for the next window to cover it.
    static bool awaitingCover();

private:
    static gboolean handleDraw(GtkWidget*, cairo_t* cr, gpointer self);
    void prepareSurfaces(int x, int y);
    void waitUntilClosedWindowsAreGone();
    void waitUntilMapped();
    // How long the effect of this show runs, in microseconds; 0 for none.
    int64_t revealLength() const;
    void reveal();
    void revealThroughFrameClock();
    // Sets the frame of the effect's present time, at the start of each
    // frame-clock cycle while revealThroughFrameClock() runs.
    static gboolean advanceReveal(GtkWidget*, GdkFrameClock*, gpointer self);
    void drawThroughFrameClock(double progress, std::chrono::microseconds bound);
    void paintNow(double progress);
    void drawFrame(cairo_t* cr, double progress);
    // The hand-over: hide() keeps the window on the screen and watches for
    // the window that comes next; the window leaves once that one has drawn.
    void awaitCover();
    void considerCover(GdkWindow* window);
    void endHandOver();
    void leaveScreen();
    static GdkFilterReturn noteExposure(GdkXEvent* native, GdkEvent*, gpointer self);
    static gboolean noteMapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer self);
    static void handleCoverDrawn(GdkFrameClock*, gpointer self);
    static gboolean handleCoverLate(gpointer self);

    platform::EventSink& m_events;
    GtkWidget* m_window; // owned by GTK's list of top-levels; destroyed by us
    int m_width = 1;
    int m_height = 1;
    platform::Picture m_picture;
    platform::RevealEffect m_effect = platform::RevealEffect::None;
    int m_duration = 0;
    // What lay behind the window, and the finished window; both ours.
    cairo_surface_t* m_behind = nullptr;
    cairo_surface_t* m_finished = nullptr;
    // The frame an expose draws: the effect's current one, then the last.
    double m_progress = 1.0;
    bool m_exposed = false;
    // Wayland: frames reach the screen only through the frame clock.
    bool m_framesThroughClock = false;
    // Frames the draw handler has drawn since the window was shown.
    int m_drawnFrames = 0;
    // When the effect shown through the frame clock began, and its length,
    // in microseconds of the monotonic clock.
    int64_t m_revealStart = 0;
    int64_t m_revealLength = 0;
    std::unique_ptr<RevealFrames> m_frames;
    ShowFigures m_figures;
    // While handing over: the watches for the next window, and the frame
    // clock of the window that came, whose next drawn frame ends the wait.
    bool m_handingOver = false;
    bool m_exposureFilter = false;
    gulong m_mapHook = 0;
    guint m_coverLate = 0;
    std::unique_ptr<SignalConnection> m_coverDrawn;
    SignalConnections m_signals;
};

}
