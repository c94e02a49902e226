#pragma once
// Splash, the splash window: the picture qvz_splash.jpg from the launch
// folder (or the built-in one) shown at its natural size from the top-left
// corner, revealed by the chosen effect.

#include "platform/EventSink.h"
#include "platform/Platform.h"
#include "platform/SplashWindow.h"
#include "settings/MenuFolder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qvz {

namespace resources {
// The built-in 340 x 280 JPEG, compiled into the program.
extern const std::string_view kBuiltinSplashPicture;
}

// The scale of the screens kSplashPicture2xFileName is for.
inline constexpr int kSplashPicture2xScale = 2;

namespace design {
inline constexpr int kSplashDesignWidth = 292;
inline constexpr int kSplashDesignHeight = 216;
// Sw and Sh are bound by the desktop, the box spanning all monitors: a window
// needs at least one pixel, and a splash larger than the desktop cannot be
// seen whole. The window's area is bound as well, so that each of its frame
// buffers (32 bits a pixel: what lay behind it, the finished window, the
// decoded picture) takes at most 128 MiB; an 8K monitor, or two 4K monitors
// side by side, fit within it.
inline constexpr int kMinimumSplashSide = 1;
inline constexpr int64_t kMaximumSplashPixels = int64_t { 32 } * 1024 * 1024;
}

class Splash {
public:
    // Creates the window hidden and checks the picture file; a failure is
    // reported through the sink and the built-in picture stays.
    Splash(platform::Platform platform, platform::EventSink& events);

    // Makes the effect an Effect setting selects (effectAt) the one played
    // on show.
    void setShowTransition(int effectSetting);
    // The DelaySplash setting's duration, bounded by revealMillisecondsFor().
    void setTransitionDuration(int milliseconds);
    void setWidth(int width);
    void setHeight(int height);

    // Shows the window centred on the desktop and returns once the effect has
    // run to its end.
    void show();
    void repaint();
    // Hides the window; it stays hidden until the program ends.
    void close();

private:
    // Checks that qvz_splash.jpg is there and is a JPEG the decoder takes.
    void checkPicture();
    // Decodes the picture for the window's current size.
    void loadPictureForSize();
    // The picture file opened for reading; throws the error box's text when
    // it cannot be.
    std::unique_ptr<platform::InputFile> openPicture(const std::string& path);
    // The sharper picture's file when the screen is of scale 2, the file is
    // there and its picture at the window's size stays within the pixel bound.
    std::optional<std::string> findPicture2x();
    // Decodes the sharper picture; on failure reports it, forgets the file
    // and returns false.
    bool loadPicture2x();

    platform::Platform m_platform;
    platform::EventSink& m_events;
    std::unique_ptr<platform::SplashWindow> m_window;
    // The picture file, or nothing for the built-in picture. It is
    // decoded when the window's size is known, so that nothing beyond what the
    // window shows is ever decoded.
    std::optional<std::string> m_picturePath;
    // The sharper picture for a scale-2 screen, when the menu has one; it is
    // shown instead of the ordinary picture.
    std::optional<std::string> m_picture2xPath;
    int m_width = design::kSplashDesignWidth;
    int m_height = design::kSplashDesignHeight;
};

}
