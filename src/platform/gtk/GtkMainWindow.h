#pragma once
// The main window as a GTK top-level window.
//
// Implemented: title, fixed client size, centring on the box spanning all
// monitors when first shown, the event loop ends when the window is destroyed.
// The window manager's close and the frame's Close button close the window
// over a modal dialogue too (WebKit's Print dialogue, an error box): the
// dialogues are answered first. Alt+F4 does as well where it reaches the
// window; a window manager that takes Alt+F4 for itself closes the focused
// dialogue with it.
// The window manager's decorations are replaced by the skinned frame
// (GtkSkinnedFrame); the window's outer size is its client size. Maximising
// once shown goes through the window manager, so it needs one (EWMH).

#include "platform/EventSink.h"
#include "platform/Window.h"
#include "platform/gtk/GtkSkinnedFrame.h"
#include "platform/gtk/GtkContentView.h"
#include "platform/gtk/GdkEventCopy.h"
#include "platform/gtk/GtkPopupMenu.h"
#include "platform/gtk/GstMediaPlayer.h"

#include <gtk/gtk.h>

#include <memory>

namespace qvz::gtk {

class GtkCheckBox final : public platform::CheckBox {
public:
    explicit GtkCheckBox(platform::EventSink& events);
    ~GtkCheckBox() override;

    void setCaption(const std::string& caption) override;
    void setVisible(bool visible) override;
    bool checked() const override;
    void setChecked(bool checked) override;
    void setEnabled(bool enabled) override;
    void onClick(std::function<void()> handler) override { m_clickHandler = std::move(handler); }

    GtkWidget* widget() { return m_widget; }

private:
    static void handleToggled(GtkToggleButton*, gpointer self);

    platform::EventSink& m_events;
    GtkWidget* m_widget; // one reference of ours, beside its parent's
    std::function<void()> m_clickHandler;
};

class GtkMainWindow final : public platform::MainWindow {
public:
    explicit GtkMainWindow(platform::EventSink& events);
    ~GtkMainWindow() override;

    void setTitle(const std::string& title) override;
    void setClientSize(int width, int height) override;
    platform::CheckBox& soundBox() override { return m_soundBox; }
    platform::MediaPlayer& mediaPlayer() override { return m_mediaPlayer; }
    void onDestroyed(std::function<void()> handler) override { m_destroyedHandler = std::move(handler); }
    void onShown(std::function<void()> handler) override { m_shownHandler = std::move(handler); }
    void setOuterSize(int width, int height) override;
    void maximizeWhenShown() override { m_maximizeWhenShown = true; }
    void setFrameLook(const platform::FrameLook& look) override { m_frame->setLook(look); }
    void setStatusLook(const platform::FrameLook& look) override { m_frame->setStatusLook(look); }
    void setFrameLayout(const platform::FrameLayout& layout) override { m_frame->setLayout(layout); }

    platform::ContentView& contentView() override { return m_contentView; }
    platform::PopupMenu& popupMenu() override { return m_popupMenu; }
    void close() override;
    void prepare() override;
    void show() override;
    bool isOpen() const override { return m_window != nullptr; }

private:
    static void handleDestroy(GtkWidget*, gpointer self);
    // Sees every event before GTK does. A modal dialogue over the window
    // (WebKit's Print dialogue, an error box) takes GTK's grab, and GTK then
    // drops the window manager's close, Alt+F4 and presses on the frame's
    // Close button meant for the window; such a close answers the dialogues
    // and closes the window once they have gone.
    static void filterEvent(GdkEvent* event, gpointer self);
    bool closesWindow(const GdkEvent* event) const;
    // Answers every modal dialogue over the window as its own close would;
    // returns whether there was one.
    bool answerModalDialogues();
    bool modalDialogueOpen() const;
    static void handleModalHidden(GtkWidget*, gpointer self);
    static gboolean handleMapped(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean handleButtonPress(GtkWidget*, GdkEventButton*, gpointer self);
    // Shift+F10 and the Menu key open the shortcut menu outside the page;
    // Alt+Space opens the window menu and Alt+F4 closes the window; Tab and
    // Shift+Tab cross between the page's links and the frame's controls.
    static gboolean handleKeyPress(GtkWidget*, GdkEventKey*, gpointer self);
    bool handleTab(const GdkEventKey* event, GtkDirectionType direction);
    // `key` is the Tab key's event, a copy of our own: the move may be held.
    void moveFocusByTab(const GdkEvent& key, GtkDirectionType direction);
    bool focusIsInPage() const;
    void waitForFirstPaint();

    platform::EventSink& m_events;
    GtkWidget* m_window = nullptr; // owned by GTK's list of top-levels while it lives
    std::unique_ptr<GtkSkinnedFrame> m_frame;
    GtkCheckBox m_soundBox;
    GstMediaPlayer m_mediaPlayer;
    std::function<void()> m_destroyedHandler;
    std::function<void()> m_shownHandler;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    bool m_maximizeWhenShown = false;
    bool m_mappedOnce = false;
    // A close came while a modal dialogue was open; it is made once the last
    // one has gone.
    bool m_closeAfterDialogues = false;
    // Holds the frame, drawn off screen, from prepare() until show().
    GtkWidget* m_stage = nullptr;
    // The last Tab key the page was given (its time stamp, unique to one key
    // press), the page's widget that took it (the web view, which lives as
    // long as the content view), and whether this window handed it in; see
    // handleTab().
    guint32 m_tabIntoPage = 0;
    GtkWidget* m_tabTarget = nullptr;
    bool m_tabHandedIn = false;
    GtkContentView m_contentView;
    GtkPopupMenu m_popupMenu;
};

// The rectangle that spans every monitor of the default display.
GdkRectangle desktopBox();

}
