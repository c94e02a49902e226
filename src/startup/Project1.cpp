#include "startup/Project1.h"

#include "mainwindow/TForm1.h"
#include "settings/LaunchSettings.h"
#include "startup/Splash.h"
#include "startup/StandardErrorBox.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace qvz {

namespace {
constexpr std::chrono::milliseconds kStartupPause { 1000 };
}

int Project1::run()
{
    auto& application = m_platform.application;
    const std::string title = applicationTitle(m_platform.files.executablePath());
    StandardErrorBox errorBox(application, title);
    application.setEventSink(errorBox);

    // The splash has no owner: it lives, hidden after the pause, until the
    // program ends.
    std::unique_ptr<TForm3> form3;
    {
        SettingsReader settings(m_platform.files, settingsPath(m_platform.files));
        if (settings.readBool(kFormSection, "UseSplash", false)) {
            form3 = std::make_unique<TForm3>(m_platform, errorBox);
            form3->setShowTransition(settings.readInteger(kFormSection, "Effect", design::kDefaultEffect));
            form3->setTransitionDuration(settings.readInteger(kFormSection, "DelaySplash", 2000));
            form3->setWidth(settings.readInteger(kFormSection, "Sw", 300));
            form3->setHeight(settings.readInteger(kFormSection, "Sh", 250));
            form3->Show();
            form3->Repaint();
            m_splashShown = true;
        }
    }

    application.initialize(title);
    TForm1 form1(m_platform, errorBox);
    // The pause handles no events and shows nothing new, so the main window's
    // slow preparation (the web engine) runs inside it rather than before it:
    // the window still appears one pause after its creation.
    const auto pauseStart = m_clock();
    form1.window().prepare();
    auto prepared = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - pauseStart);
    application.sleepBlocking(static_cast<int>(std::max(kStartupPause - prepared, std::chrono::milliseconds(0)).count()));
    if (m_splashShown)
        form3->Close();
    application.run(form1.window());
    return 0;
}

}
