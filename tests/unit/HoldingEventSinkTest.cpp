// The door that holds the program's events through the start-up pause: what
// waits, in which order it is handled after the release, what is never held,
// and that the release leaves nothing behind.

#include "fakes/FakePlatform.h"
#include "startup/HoldingEventSink.h"
#include "startup/ReportingEventSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvz {
namespace {

// The program behind the door: notes which way each event came in, then
// handles it.
class ProgramSink final : public platform::EventSink {
public:
    explicit ProgramSink(testing::CallLog& log)
        : m_log(log)
    {
    }
    void dispatch(const std::function<void()>& handler) noexcept override
    {
        m_log.add("program.dispatch");
        handler();
    }
    void answer(const std::function<void()>& handler) noexcept override
    {
        m_log.add("program.answer");
        handler();
    }

private:
    testing::CallLog& m_log;
};

// The door as the program installs it: the application's loop hands its
// posted calls back through it.
struct Door {
    testing::CallLog log;
    testing::FakeApplication application { log };
    ProgramSink program { log };
    HoldingEventSink events { program, application };

    Door() { application.setEventSink(events); }

    // An event whose handling is seen in the log as `name`.
    std::function<void()> note(std::string name)
    {
        return [this, name] { log.add(name); };
    }
    // The events handled so far, in order, without the ways they came in.
    std::vector<std::string> handled() const
    {
        std::vector<std::string> names;
        for (const auto& call : log.calls) {
            if (!call.starts_with("program."))
                names.push_back(call);
        }
        return names;
    }
};

// How an event reaches the door while it holds: straight from a native
// callback, or as a call the program posted to the loop, which enters
// through the door when the loop turns in the pause.
enum class Arrival { Dispatched, Posted };

struct Event {
    Arrival arrival;
    const char* name;
};

TEST(HoldingEventSink, EventsThatCameWhileHeldAreHandledAfterTheReleaseInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<std::string> handled;
    };
    const std::vector<Case> cases {
        { "one event", { { Arrival::Dispatched, "a" } }, { "a" } },
        { "events in the order they came",
            { { Arrival::Dispatched, "c" }, { Arrival::Dispatched, "a" }, { Arrival::Dispatched, "b" } },
            { "c", "a", "b" } },
        { "posted calls wait with the rest",
            { { Arrival::Dispatched, "a" }, { Arrival::Posted, "b" }, { Arrival::Dispatched, "c" },
                { Arrival::Posted, "d" } },
            { "a", "b", "c", "d" } },
        { "nothing came", {}, {} },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Door door;
        door.events.hold();
        for (const auto& event : row.events) {
            if (event.arrival == Arrival::Dispatched) {
                door.events.dispatch(door.note(event.name));
            } else {
                door.application.post(door.note(event.name));
                door.application.turnLoop();
            }
        }
        EXPECT_EQ(door.handled(), std::vector<std::string> {}) << "handled while held";
        EXPECT_EQ(door.events.heldCount(), row.events.size());

        door.events.release();
        // They come from the loop, so whoever released them goes on first.
        EXPECT_EQ(door.handled(), std::vector<std::string> {}) << "handled inside release()";
        door.application.turnLoop();
        EXPECT_EQ(door.handled(), row.handled);
    }
}

// A draw or a navigation to decide needs its answer before the callback
// returns: it is never held, and it reaches the program as an answer.
TEST(HoldingEventSink, AnAnswerPassesAtOnceHeldOrNot)
{
    struct Case {
        const char* name;
        bool holding;
    };
    const std::vector<Case> cases {
        { "while held", true },
        { "not held", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Door door;
        if (row.holding)
            door.events.hold();
        door.events.dispatch(door.note("waiting"));
        door.events.answer(door.note("answered"));

        std::vector<std::string> expected { "program.answer", "answered" };
        if (!row.holding)
            expected.insert(expected.begin(), { "program.dispatch", "waiting" });
        EXPECT_EQ(door.log.calls, expected);
        EXPECT_EQ(door.events.heldCount(), row.holding ? 1u : 0u);
    }
}

// What comes while the events that waited are on their way to the program.
TEST(HoldingEventSink, EventsComingAsTheHeldOnesAreReleased)
{
    struct Case {
        const char* name;
        // Runs between release() and the loop's turn.
        std::function<void(Door&)> afterRelease;
        // What handling the first held event, "a", raises.
        std::function<void(Door&)> raisedByA;
        std::vector<std::string> handled;
    };
    const std::vector<Case> cases {
        // As the main window's shown handler does, right after the pause.
        { "an event after the release passes at once, before those that waited",
            [](Door& door) { door.events.dispatch(door.note("shown")); }, nullptr, { "shown", "a", "b" } },
        { "an event raised by a released one is handled at once, inside it", nullptr,
            [](Door& door) { door.events.dispatch(door.note("raised")); }, { "a", "raised", "b" } },
        { "a call posted by a released one comes after those that waited", nullptr,
            [](Door& door) { door.application.post(door.note("posted")); }, { "a", "b", "posted" } },
        { "an answer asked by a released one is given at once", nullptr,
            [](Door& door) { door.events.answer(door.note("answered")); }, { "a", "answered", "b" } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Door door;
        door.events.hold();
        door.events.dispatch([&] {
            door.log.add("a");
            if (row.raisedByA)
                row.raisedByA(door);
        });
        door.events.dispatch(door.note("b"));
        door.events.release();
        if (row.afterRelease)
            row.afterRelease(door);
        door.application.turnLoop();
        EXPECT_EQ(door.handled(), row.handled);
        EXPECT_EQ(door.events.heldCount(), 0u);
    }
}

TEST(HoldingEventSink, NothingIsHeldAfterTheRelease)
{
    Door door;
    door.events.hold();
    door.events.dispatch(door.note("a"));
    door.events.dispatch(door.note("b"));
    door.events.release();
    EXPECT_FALSE(door.events.holding());
    EXPECT_EQ(door.events.heldCount(), 0u);

    door.events.dispatch(door.note("after"));
    EXPECT_EQ(door.handled(), std::vector<std::string> { "after" }) << "an event after the release waited";

    // A second hold starts empty: what the first released is handled once.
    door.events.hold();
    EXPECT_EQ(door.events.heldCount(), 0u);
    door.events.release();
    door.application.turnLoop();
    EXPECT_EQ(door.handled(), (std::vector<std::string> { "after", "a", "b" }));
}

// The standard error box stands behind the door: a held event that fails is
// reported once it is handled, after the pause, and the next still runs.
TEST(HoldingEventSink, AHeldEventThatFailsIsReportedWhenHandledAndTheNextRuns)
{
    testing::CallLog log;
    testing::FakeApplication application { log };
    ReportingEventSink errorBox { application, "Qvzmenu" };
    HoldingEventSink events { errorBox, application };
    application.setEventSink(events);

    events.hold();
    events.dispatch([] { throw std::runtime_error("No MCI device open"); });
    events.dispatch([&] { log.add("next"); });
    EXPECT_EQ(log.calls, std::vector<std::string> {}) << "reported in the pause";
    events.release();
    application.turnLoop();
    EXPECT_EQ(log.calls, (std::vector<std::string> { "app.showErrorBox Qvzmenu: No MCI device open.", "next" }));
}

}
}
