#pragma once
// The program's entry: reads the launch settings, creates the main window,
// holds for the fixed pause and runs the event loop until the window closes.

#include "platform/Platform.h"

#include <chrono>
#include <functional>

namespace qvz {

class Startup {
public:
    // `clock` measures the start-up pause.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit Startup(platform::Platform platform, Clock clock = std::chrono::steady_clock::now)
        : m_platform(platform)
        , m_clock(std::move(clock))
    {
    }

    // Runs the whole start-up sequence and the event loop; returns the exit code.
    int run();

private:
    platform::Platform m_platform;
    Clock m_clock;
    bool m_splashShown = false;
};

}
