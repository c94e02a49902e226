#pragma once
// The skinned frame on GTK: the frame the program draws in place of the window
// manager's decorations.
//
// Implemented: title bar of three sections with the caption, four title
// buttons (control box, close, maximise, minimise) drawn in their normal,
// mouse-over and pressed states and exposed to assistive technologies as push
// buttons; dragging the bar moves the window, a double click maximises or
// restores it, the control box and a right click on the bar open the window
// menu; border, client area, status strip, and the slot that holds the
// content view. Maximise and minimise go through the window manager (EWMH).
// The window menu also opens from the keyboard (Alt+Space, through the main
// window). Assistive technologies see a title bar holding the caption and the
// four buttons, the page, and a status bar holding the Sound box.
// Not implemented: Tab stops on the title buttons (they take no focus, as
// title buttons do not; the window menu reaches their commands); resizing by
// the border or through the window manager: the window is fixed-size. It
// tells the window manager so (its smallest and largest size are the same)
// while it is neither maximised nor full-screen, and lifts that just before
// it asks to be maximised, as a window manager refuses to maximise a
// fixed-size window. The status strip keeps its designed
// height unless larger text (GDK_DPI_SCALE, the desktop's text scaling) makes
// the Sound box taller than designed; it then grows by as much, and the page
// gives up the difference.

#include "platform/EventSink.h"
#include "platform/Skin.h"
#include "platform/gtk/FramePainter.h"
#include "platform/gtk/GdkEventCopy.h"
#include "platform/gtk/GLibPtr.h"

#include <gtk/gtk.h>

#include <array>
#include <string>

namespace qvz::gtk {

class GtkSkinnedFrame {
public:
    // Builds the frame's widgets for `window`, which it decorates; the
    // window's own decorations are switched off.
    GtkSkinnedFrame(GtkWindow* window, platform::EventSink& events);
    ~GtkSkinnedFrame();
    GtkSkinnedFrame(const GtkSkinnedFrame&) = delete;
    GtkSkinnedFrame& operator=(const GtkSkinnedFrame&) = delete;

    // The widget that fills the window.
    GtkWidget* root() { return m_root; }
    // The container between title bar and status strip that the content view
    // goes into; it grows and shrinks with the window.
    GtkWidget* contentSlot() { return m_contentSlot; }

    // Puts a widget over the frame's lower left corner (the Sound box).
    void placeOverStatusStrip(GtkWidget* widget);

    void setCaption(const std::string& caption);
    // Opens the window menu under the control box, for Alt+Space.
    void openWindowMenuFromKeyboard();
    // The window menu, so the shortcut menu can share its style.
    GtkWidget* windowMenu() { return m_windowMenu; }
    // Maximises the window through the window manager; every maximise the
    // program asks for goes through here.
    void maximize();
    void setLayout(const platform::FrameLayout& layout);
    void setLook(const platform::FrameLook& look);
    void setStatusLook(const platform::FrameLook& look);

private:
    struct Button {
        GtkSkinnedFrame* frame = nullptr;
        platform::TitleButton kind = platform::TitleButton::Close;
        GtkWidget* widget = nullptr;
    };

    void takeOverWindow();
    GtkWidget* buildTitleBar();
    GtkWidget* buildTitleButton(platform::TitleButton kind);
    GtkWidget* buildContentSlot();
    GtkWidget* buildStatusStrip();
    void buildWindowMenu();
    void placeButtons();
    void fitStatusStrip();
    void toggleMaximized();
    // Fixes the window's size for the window manager, or lets it change.
    void holdSize(bool held);
    bool marksShown() const;
    // Whether all that `cr` would draw on `window` lies within the content
    // slot.
    bool withinContentSlot(GtkWidget* window, cairo_t* cr) const;
    void pressButton(platform::TitleButton kind);
    void openWindowMenu(GtkWidget* anchor, const GdkEvent* trigger);
    int captionStart() const;
    int captionEnd() const;

    static gboolean drawWindow(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean drawTitle(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean drawButton(GtkWidget*, cairo_t* cr, gpointer button);
    static gboolean drawStatus(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean drawContentSlot(GtkWidget*, cairo_t* cr, gpointer self);
    static void windowMenuActivated(GtkMenuItem* item, gpointer self);
    static void buttonClicked(GtkButton*, gpointer button);
    static void buttonStateChanged(GtkWidget*, GtkStateFlags, gpointer self);
    static gboolean titlePressed(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean titleReleased(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean titleMoved(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean windowStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void overStatusStripStyled(GtkWidget*, gpointer self);

    GtkWindow* m_window;
    platform::EventSink& m_events;
    // Widgets belong to the window's widget tree; the frame keeps pointers only.
    GtkWidget* m_root = nullptr;
    GtkWidget* m_titleArea = nullptr;
    GtkWidget* m_contentSlot = nullptr;
    GtkWidget* m_statusOverlay = nullptr; // the status strip, which paints itself, and what lies over it
    GtkWidget* m_overStatusStrip = nullptr; // the Sound box, once placed
    GtkWidget* m_windowMenu = nullptr;
    std::array<Button, platform::kTitleButtonCount> m_buttons;
    FramePainter m_painter;
    FramePainter m_statusPainter;
    platform::FrameLayout m_layout;
    std::string m_caption;
    bool m_maximized = false;
    bool m_fullscreen = false;
    // A press on the bar becomes a move once the pointer has travelled the
    // drag threshold; a press and release in place is a click.
    bool m_dragPending = false;
    double m_pressX = 0;
    double m_pressY = 0;
    // Declared last, so every handler is cut before the state it reads goes.
    SignalConnections m_signals;
};

// Closes `window` as the window manager's close button does. GTK drops that
// request for a window that is not on screen yet, and the frame can be
// reached before (by an assistive technology, while it is drawn off screen),
// so such a request is kept and made by closeIfAskedBeforeShown().
void requestClose(GtkWindow* window);
// Makes a close request kept by requestClose(); the window is on screen.
void closeIfAskedBeforeShown(GtkWindow* window);

}
