#pragma once
// The application object: event loop, top-level windows, the blocking pause and
// the standard error box.
//
// Implemented (gtk/GtkApplication): GTK 3 initialisation, a modal
// GtkMessageDialog with the error icon, the window icon as GTK's default
// icon list (every window without its own takes it), a pause that turns GLib's main loop
// and shows nothing new.

#include "platform/EventLoop.h"
#include "platform/EventSink.h"
#include "platform/IconImage.h"
#include "platform/SplashWindow.h"
#include "platform/Window.h"

#include <memory>
#include <string>
#include <vector>

namespace qvz::platform {

class Application : public EventLoop {
public:
    // Every native callback from now on enters the program through this sink.
    virtual void setEventSink(EventSink& sink) = 0;

    // Prepares the application object; title is used for error boxes and the
    // task bar.
    virtual void initialize(const std::string& title) = 0;

    // The icon of every window the program shows from now on (the splash,
    // the main window, error boxes), one picture a size; none leaves the
    // window manager's own.
    virtual void setWindowIcon(const std::vector<IconImage>& sizes) = 0;

    // Creates the main window hidden. run() shows it.
    virtual std::unique_ptr<MainWindow> createMainWindow() = 0;

    // Creates the splash window hidden.
    virtual std::unique_ptr<SplashWindow> createSplashWindow() = 0;

    // The pause: returns after `milliseconds`, having shown nothing new. The
    // platform's own work (a web engine starting) goes on meanwhile, and so
    // the event loop turns: the program's events that come still go to its
    // sink, and the program holds them there until the pause ends, so that
    // none of them is handled in it.
    virtual void pauseFor(int milliseconds) = 0;

    // Shows the main window and handles events until it is closed.
    virtual void run(MainWindow& mainWindow) = 0;

    // Modal error box; returns once the user has dismissed it.
    virtual void showErrorBox(const std::string& title, const std::string& text) = 0;
};

}
