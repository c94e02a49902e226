#include "startup/ReportingEventSink.h"

#include "settings/LaunchSettings.h"
#include "settings/SettingsText.h"

#include <exception>

namespace qvz {

void ReportingEventSink::dispatch(const std::function<void()>& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& error) {
        report(error.what());
    } catch (...) {
        report("Unknown error");
    }
}

void ReportingEventSink::report(const std::string& message) noexcept
{
    try {
        // A message may hold a file name from the medium in any encoding (a
        // Latin-1 disc label); the box shows text, which must be UTF-8.
        m_application.showErrorBox(m_title, errorBoxText(settings::bytesAsUtf8(message)));
    } catch (...) {
        // Nothing is left to tell the user with; the program goes on.
    }
}

}
