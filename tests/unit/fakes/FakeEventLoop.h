#pragma once
// An event loop that keeps the calls posted to it until the test lets them
// run, so a notice never arrives inside the command that caused it.

#include "platform/EventLoop.h"

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace qvz::testing {

class FakeEventLoop final : public platform::EventLoop {
public:
    void post(std::function<void()> function) override { posted.push_back(std::move(function)); }
    void postAfter(int milliseconds, std::function<void()> function) override
    {
        delayed.push_back({ milliseconds, std::move(function) });
    }

    // Runs the calls posted so far, and those they post, as the loop would.
    void runPosted()
    {
        while (!posted.empty()) {
            auto function = std::move(posted.front());
            posted.pop_front();
            function();
        }
    }

    // Lets the time of every delayed call pass and runs them; calls they
    // post meanwhile wait for the next turn.
    void runDelayed()
    {
        auto due = std::move(delayed);
        delayed.clear();
        for (auto& [milliseconds, function] : due)
            function();
    }

    std::deque<std::function<void()>> posted;
    std::vector<std::pair<int, std::function<void()>>> delayed;
};

}
