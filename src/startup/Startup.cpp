#include "startup/Startup.h"

#include "mainwindow/MenuWindow.h"
#include "settings/MenuFolder.h"
#include "startup/HoldingEventSink.h"
#include "startup/Splash.h"
#include "startup/ReportingEventSink.h"
#include "startup/WindowIcon.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

namespace qvz {

namespace {
constexpr std::chrono::milliseconds kStartupPause { 1000 };
// The start page is read ahead whole up to this size; a bigger one is a page
// of its own making, read by the web engine as it shows it.
constexpr uint64_t kStartPageReadAheadBytes = 1024 * 1024;
}

int Startup::run()
{
    auto& application = m_platform.application;
    const std::string title = applicationTitle(m_platform.files.executablePath());
    ReportingEventSink errorBox(application, title);
    // The platform's events pass a door that can hold them, for the pause.
    HoldingEventSink events(errorBox, application);
    application.setEventSink(events);

    // The splash has no owner: it lives, hidden after the pause, until the
    // program ends.
    std::unique_ptr<Splash> splash;
    {
        SettingsReader settings(m_platform.files, settingsPath(m_platform.files));
        // Before any window, so that the splash carries it too.
        application.setWindowIcon(chooseWindowIcon(m_platform.files, settings).images);
        if (readSetting(settings, form::kUseSplash)) {
            splash = std::make_unique<Splash>(m_platform, errorBox);
            splash->setShowTransition(readSetting(settings, form::kEffect));
            splash->setTransitionDuration(readSetting(settings, form::kDelaySplash));
            splash->setWidth(readSetting(settings, form::kSplashWidth));
            splash->setHeight(readSetting(settings, form::kSplashHeight));
            splash->show();
            splash->repaint();
            m_splashShown = true;
        }
    }

    application.initialize(title);
    MenuWindow menuWindow(m_platform, errorBox);
    // The pause handles no events and shows nothing new, so the main window's
    // slow preparation (the web engine) runs inside it rather than before it:
    // the window still appears one pause after its creation.
    const auto pauseStart = m_clock();
    menuWindow.window().prepare();
    auto prepared = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - pauseStart);
    // The web engine reads the start page only once the window shows it,
    // after the pause; from a disc that read would be one more seek after the
    // window is due. Read in the pause, on the read-ahead's own thread, it
    // comes from memory then; nothing waits for it. Not before: the main
    // window and its web engine are made first, each reading what it needs of
    // the medium without waiting behind this read.
    m_platform.readAhead.readAhead(launchFile(m_platform.files, kStartPageFileName), kStartPageReadAheadBytes);
    // No event of the program is handled in the pause: what comes meanwhile
    // waits for its end, and is then handled in the order it came.
    events.hold();
    application.pauseFor(static_cast<int>(std::max(kStartupPause - prepared, std::chrono::milliseconds(0)).count()));
    events.release();
    if (m_splashShown)
        splash->close();
    application.run(menuWindow.window());
    return 0;
}

}
