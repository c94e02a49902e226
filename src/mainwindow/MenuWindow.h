#pragma once
// The main window: created hidden by the start-up sequence, which runs its
// creation handler; shown by the event loop.

#include "mainwindow/LinkPolicy.h"
#include "mainwindow/SkinStyles.h"
#include "music/BackgroundMusic.h"
#include "music/NotifyingPlayer.h"
#include "platform/EventSink.h"
#include "platform/Platform.h"
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <string>

namespace qvz {

class MenuWindow {
public:
    // Creates the window and runs applySettings; a failure inside applySettings is
    // reported through the sink and the window is still there to be shown.
    // `clock` tells the time for the bound on hand-offs to the desktop.
    using Clock = std::function<HandOffLimiter::Clock::time_point()>;
    MenuWindow(platform::Platform platform, platform::EventSink& events, Clock clock = HandOffLimiter::Clock::now);

    platform::MainWindow& window() { return *m_window; }

    bool musicEnabled() const { return m_music.musicEnabled(); }

    // The last step of every navigation of the content view:
    // a link to an ".mp3" file (the extension exactly so) silences the music.
    void silenceOnMp3Link(const std::string& linkText);

    // The theme manager's style code, DeepBlue from the design until
    // applySettings's skin stage changes it.
    UIStyle uiStyle() const { return m_uiStyle; }

private:
    void applySettings();

    // Draws the frame in a built-in style; the status strip keeps the
    // design's style.
    void applyUIStyle(UIStyle style);
    // Draws the frame from a theme file; a missing one changes nothing.
    void loadFileTheme(const std::string& path);
    // Sets the outer size, grown where the style's minimum demands.
    void resizeWithinMinimum();
    // Shows the start page in the content view, or, where the view has no
    // web engine, hands it to the desktop's browser and says so.
    void showStartPage();
    void openStartPageInBrowser();
    // Has the view show the local page at `path` as the program's own
    // navigation, which is shown whatever the letter case of its extension.
    void showPage(const std::string& path);
    // Hands a link to the desktop; one that nothing opens gets the choice of
    // a program.
    void openWithDesktop(const std::string& linkText, const std::string& menuFolder);
    // Removes the right-click filter, and ends the music with the window.
    void release();
    void decideNavigation(const platform::Navigation& navigation, bool& cancel);
    void onExitChosen();
    void onHomePageChosen();

    platform::Platform m_platform;
    std::unique_ptr<platform::MainWindow> m_window;
    UIStyle m_uiStyle = UIStyle::DeepBlue;
    MinimumSize m_minimumSize = minimumSize(UIStyle::DeepBlue);
    int m_outerWidth = 0;
    int m_outerHeight = 0;
    // Whether the right-click filter is installed: from showStartPage to
    // release.
    bool m_rightClickFilterOn = false;
    // The page of the program's last navigate(), so that the view's report of
    // it is told apart from a page's link to the same address.
    std::string m_programPage;
    // Calls posted to the event loop hold a weak reference to this, so that
    // one arriving after the window went does nothing.
    std::shared_ptr<MenuWindow*> m_self = std::make_shared<MenuWindow*>(this);
    Clock m_clock;
    HandOffLimiter m_handOffLimiter;
    music::NotifyingPlayer m_player;
    music::BackgroundMusic m_music;
};

}
