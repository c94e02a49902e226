#pragma once
// The whole platform in fakes, as the program's tests share it: one call log,
// a file system in memory, the application with its windows, the shell and
// the music claim; the time the program sees stands still unless a test moves
// it on.

#include "fakes/CallLog.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeMusicClaim.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeReadAhead.h"
#include "fakes/FakeShell.h"
#include "platform/EventSink.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

namespace qvz::testing {

// Runs each handler as it comes and lets what it throws reach the test.
class DirectSink final : public platform::EventSink {
public:
    void dispatch(const std::function<void()>& handler) noexcept override { handler(); }
};

struct FakeProgram {
    CallLog log;
    FakeFileSystem files;
    FakeApplication application { log };
    FakeShell shell { log };
    // The claims of this program alone, unless a test shares another's.
    ClaimTable claims;
    FakeMusicClaim musicClaim { claims };
    FakeReadAhead readAhead { log };
    std::chrono::steady_clock::time_point now {};

    platform::Platform platform() { return { files, application, shell, musicClaim, readAhead }; }
    auto clock()
    {
        return [this] { return now; };
    }

    // The main window, once the program has created it.
    FakeMainWindow& window() { return *application.mainWindow; }

    // The standard error boxes shown so far.
    std::vector<std::string> errorBoxes() const
    {
        std::vector<std::string> boxes;
        std::copy_if(log.calls.begin(), log.calls.end(), std::back_inserter(boxes),
            [](const std::string& call) { return call.starts_with("app.showErrorBox"); });
        return boxes;
    }
};

}
