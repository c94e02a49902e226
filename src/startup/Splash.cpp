#include "startup/Splash.h"

#include "settings/LaunchSettings.h"
#include "startup/JpegPicture.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace qvz {

namespace {

// The largest side that, with `otherSide` across, stays within the pixel
// bound and the desktop's `desktopSide`.
int clampSide(int side, int desktopSide, int otherSide)
{
    int64_t byArea = design::kMaximumSplashPixels / std::max(otherSide, 1);
    int64_t largest = std::min<int64_t>(desktopSide, byArea);
    return static_cast<int>(std::clamp<int64_t>(side, design::kMinimumSplashSide,
        std::max<int64_t>(largest, design::kMinimumSplashSide)));
}
}

Splash::Splash(platform::Platform platform, platform::EventSink& events)
    : m_platform(platform)
    , m_events(events)
    , m_window(platform.application.createSplashWindow())
{
    m_window->setWidth(m_width);
    m_window->setHeight(m_height);
    // The design's show transition, replaced by start-up before the show.
    m_window->setTransition(platform::RevealEffect::Wipe);
    events.dispatch([this] { checkPicture(); });
}

std::unique_ptr<platform::InputFile> Splash::openPicture(const std::string& path)
{
    std::string reason;
    std::unique_ptr<platform::InputFile> file = m_platform.files.openFile(path, reason);
    if (!file)
        throw std::runtime_error("Cannot open file \"" + path + "\". " + reason);
    return file;
}

void Splash::checkPicture()
{
    std::string path = launchFile(m_platform.files, kSplashPictureFileName);
    checkJpeg(*openPicture(path));
    m_picturePath = std::move(path);
}

std::optional<std::string> Splash::findPicture2x()
{
    if (m_window->scaleFactor() != kSplashPicture2xScale)
        return std::nullopt;
    // Each side doubles, so the picture has four times the window's pixels.
    // Where that passes the bound the ordinary picture serves, as it would
    // on a screen of scale 1.
    int64_t devicePixels = int64_t { m_width } * m_height * kSplashPicture2xScale * kSplashPicture2xScale;
    if (devicePixels > design::kMaximumSplashPixels)
        return std::nullopt;
    std::string path = launchFile(m_platform.files, kSplashPicture2xFileName);
    // The sharper picture is optional: a menu without one says nothing.
    std::string reason;
    if (!m_platform.files.openFile(path, reason))
        return std::nullopt;
    return path;
}

bool Splash::loadPicture2x()
{
    try {
        platform::Picture picture = decodeJpeg(*openPicture(*m_picture2xPath),
            m_width * kSplashPicture2xScale, m_height * kSplashPicture2xScale);
        picture.scale = kSplashPicture2xScale;
        m_window->setPicture(std::move(picture));
        return true;
    } catch (const std::exception&) {
        // A sharper picture that is there but cannot be shown is a fault of
        // the menu like a damaged ordinary one: reported the same way, and
        // the ordinary picture shows instead.
        std::exception_ptr failure = std::current_exception();
        m_events.dispatch([failure] { std::rethrow_exception(failure); });
        m_picture2xPath.reset();
        return false;
    }
}

void Splash::setShowTransition(int effectSetting)
{
    m_window->setTransition(effectAt(effectSetting));
}

void Splash::setTransitionDuration(int milliseconds)
{
    m_window->setTransitionDuration(revealMillisecondsFor(milliseconds));
}

void Splash::setWidth(int width)
{
    m_width = clampSide(width, m_window->desktopSize().width, m_height);
    m_window->setWidth(m_width);
}

void Splash::setHeight(int height)
{
    m_height = clampSide(height, m_window->desktopSize().height, m_width);
    m_window->setHeight(m_height);
}

void Splash::loadPictureForSize()
{
    // Only a menu whose ordinary picture is good gets the sharper one, so a
    // HiDPI screen never hides a fault that a screen of scale 1 would show.
    if (m_picturePath) {
        m_picture2xPath = findPicture2x();
        if (m_picture2xPath && loadPicture2x())
            return;
    }
    if (m_picturePath) {
        try {
            // The file is read again rather than kept: only as much of it as
            // the window shows is decoded, and the size is known only now.
            m_window->setPicture(decodeJpeg(*openPicture(*m_picturePath), m_width, m_height));
            return;
        } catch (const std::exception&) {
            // The file passed the check at creation but failed now (its data
            // further on, or it went away). Report it as creation would have,
            // then show the built-in picture.
            std::exception_ptr failure = std::current_exception();
            m_events.dispatch([failure] { std::rethrow_exception(failure); });
            m_picturePath.reset();
        }
    }
    m_window->setPicture(decodeJpeg(resources::kBuiltinSplashPicture, m_width, m_height));
}

void Splash::show()
{
    loadPictureForSize();
    m_window->show();
}

void Splash::repaint()
{
    m_window->repaint();
}

void Splash::close()
{
    m_window->hide();
}

}
