#pragma once
// GTK 3 application object.
//
// Implemented: initialisation without reading the command line (X11 before
// Wayland where both are offered), the main window, the pause (the display is
// flushed first; GLib's main loop turns for the web engine's sake, and the
// program's sink holds its events), the event loop, calls posted to it (idle
// and timeout sources), the modal error box.

#include "platform/Application.h"

#include <gtk/gtk.h>

#include <functional>
#include <set>
#include <vector>

namespace qvz::gtk {

class GtkApplication final : public platform::Application {
public:
    // Opens the display; throws when there is none.
    explicit GtkApplication(const std::string& programName);
    // Drops the calls still pending.
    ~GtkApplication() override;
    GtkApplication(const GtkApplication&) = delete;
    GtkApplication& operator=(const GtkApplication&) = delete;

    void setEventSink(platform::EventSink& sink) override { m_sink = &sink; }
    void initialize(const std::string& title) override;
    void setWindowIcon(const std::vector<platform::IconImage>& sizes) override;
    std::unique_ptr<platform::MainWindow> createMainWindow() override;
    std::unique_ptr<platform::SplashWindow> createSplashWindow() override;
    void pauseFor(int milliseconds) override;
    void run(platform::MainWindow& mainWindow) override;
    void showErrorBox(const std::string& title, const std::string& text) override;
    void post(std::function<void()> function) override;
    void postAfter(int milliseconds, std::function<void()> function) override;

    platform::EventSink& events();

private:
    // The door handed to every window and device: it passes each event to
    // the program's sink, whichever is installed when the event comes.
    class Door final : public platform::EventSink {
    public:
        explicit Door(GtkApplication& owner) : m_owner(owner) { }
        void dispatch(const std::function<void()>& handler) noexcept override;
        void answer(const std::function<void()>& handler) noexcept override;

    private:
        GtkApplication& m_owner;
    };

    platform::EventSink& programSink();
    static gboolean runPosted(gpointer self);
    struct Delayed;
    static gboolean runDelayed(gpointer delayed);

    platform::EventSink* m_sink = nullptr;
    Door m_door { *this };
    // Calls of post(), run together by one idle source.
    guint m_postSource = 0;
    std::vector<std::function<void()>> m_posted;
    // Calls of postAfter(), a timeout source each.
    std::set<guint> m_delayedSources;
};

}
