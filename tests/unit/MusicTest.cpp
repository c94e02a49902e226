// The background music against a fake audio device: the music stage's order,
// looping on successful notices only, the Sound box, silencing, and the
// player's own notices and errors; then the main window's wiring of them.

#include "fakes/FakeEventLoop.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeMusicClaim.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeProgram.h"
#include "fakes/FakeReadAhead.h"
#include "fixtures/Mp3Frames.h"
#include "mainwindow/MenuWindow.h"
#include "music/BackgroundMusic.h"
#include "music/NotifyingPlayer.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace qvz {
namespace {

using music::NotifyValue;
using testing::CallLog;
using testing::FakeCheckBox;
using testing::FakeEventLoop;
using testing::FakeFileSystem;
using testing::FakeMediaPlayer;
using testing::FakeMusicClaim;

// Exercises BackgroundMusic and NotifyingPlayer against a fake device, file system, event loop,
// Sound box, read-ahead and music claim, which all log their calls to one CallLog that each test
// compares with its expected list. MusicRig wires one launcher: each notice the player delivers is
// recorded and handed to BackgroundMusic, which plays again only after a Successful one. Notices
// of interrupted commands arrive only when runPosted runs, and retries after a failure wait in the
// loop's delayed queue until runDelayed. TwoLaunchers share one ClaimTable so that at most one of
// them plays, and MusicWindow repeats the checks through the whole MenuWindow.
struct MusicRig {
    CallLog log;
    FakeFileSystem files;
    FakeEventLoop loop;
    FakeMediaPlayer device { log };
    FakeCheckBox box { log };
    testing::ClaimTable claims;
    FakeMusicClaim claim { claims };
    testing::FakeReadAhead readAhead { log };
    // Members are built in declaration order, so the device, files and loop exist before the
    // player is given them, and the player exists before the music.
    music::NotifyingPlayer player { device, files, loop };
    music::BackgroundMusic music { files, loop, player, box, claim, readAhead };
    // Every notice the player delivered to the handler, in order.
    std::vector<NotifyValue> notices;

    // With `menu`, one of the launchers started from the same menu folder.
    explicit MusicRig(testing::ClaimTable* menu = nullptr)
    {
        // With a shared table, this rig's claim competes with every other rig given the same
        // table.
        if (menu)
            claim.shareWith(*menu);
        // Ticked, as the window's design has it.
        box.isChecked = true;
        // Puts the launcher on the disc beside autorun.inf and the music files the stages name.
        files.setExecutablePath("/media/disc/qvzmenu");
        // Records each notice before handing it to BackgroundMusic, so a test can see the notices
        // that led to a replay.
        player.onNotify([this](NotifyValue value) {
            notices.push_back(value);
            music.onPlayerNotice(value);
        });
    }

    void runStage(const std::string& settings)
    {
        files.setFile("/media/disc/autorun.inf", settings);
        // A fresh reader over the file just written, so a later stage reads the new settings.
        SettingsReader reader(files, "/media/disc/autorun.inf");
        music.musicStage(reader);
    }

    void startPlaying()
    {
        files.setFile("/media/disc/theme.ogg", "OggS");
        runStage("[form]\nmusic=1\nmusicfile=theme.ogg\n");
        // Clears the log so a test sees only the calls made after the track started.
        log.calls.clear();
    }

    void click(bool ticked)
    {
        box.isChecked = ticked;
        // The tick is set first because onSoundBoxClicked takes no argument and reads the box's
        // state.
        music.onSoundBoxClicked();
    }
};

// One settings text, the files that exist beside it, and the exact calls and musicEnabled state
// the stage must leave.
struct StageCase {
    const char* name;
    const char* settings;
    std::vector<std::string> existingFiles;
    std::vector<std::string> expectedCalls;
    bool expectedMusicEnabled;
};

TEST(MusicStage, OpensPlaysAndShowsTheSoundBoxOnlyWhenAsked)
{
    // Music is on for 1 and -1, and off for 0, for 'yes' and when the key is missing. When music
    // is on but the file is absent, missing, ambiguous by letter case or given as a drive path,
    // nothing is called, yet musicEnabled stays true. A backslash is a folder separator; a name
    // found only in another case is used, and the exact name wins over variants. Every playing row
    // reads ahead and waits before opening, and shows the box only after play.
    const std::vector<StageCase> cases {
        { "plays-and-shows-the-box", "[form]\nmusic=1\nmusicfile=theme.mp3\n", { "theme.mp3" },
            { "readAhead /media/disc/theme.mp3 2097152", "readAhead.wait 1000", "player.open /media/disc/theme.mp3", "player.play",
                "soundBox.setVisible true" }, true },
        { "minus-one-is-true", "[form]\nmusic=-1\nmusicfile=theme.mp3\n", { "theme.mp3" },
            { "readAhead /media/disc/theme.mp3 2097152", "readAhead.wait 1000", "player.open /media/disc/theme.mp3", "player.play",
                "soundBox.setVisible true" }, true },
        { "backslash-is-a-folder", "[form]\nmusic=1\nmusicfile=music\\theme.mid\n", { "music/theme.mid" },
            { "readAhead /media/disc/music/theme.mid 2097152", "readAhead.wait 1000", "player.open /media/disc/music/theme.mid", "player.play",
                "soundBox.setVisible true" }, true },
        { "yes-is-not-a-number", "[form]\nmusic=yes\nmusicfile=theme.mp3\n", { "theme.mp3" }, {}, false },
        { "music-off", "[form]\nmusic=0\nmusicfile=theme.mp3\n", { "theme.mp3" }, {}, false },
        { "no-music-key", "[form]\nmusicfile=theme.mp3\n", { "theme.mp3" }, {}, false },
        { "musicfile-absent", "[form]\nmusic=1\n", { "theme.mp3" }, {}, true },
        { "musicfile-missing", "[form]\nmusic=1\nmusicfile=other.mp3\n", { "theme.mp3" }, {}, true },
        { "name-in-other-letter-case", "[form]\nmusic=1\nmusicfile=Music\\Theme.OGG\n", { "music/theme.ogg" },
            { "readAhead /media/disc/music/theme.ogg 2097152", "readAhead.wait 1000", "player.open /media/disc/music/theme.ogg", "player.play",
                "soundBox.setVisible true" }, true },
        { "exact-name-wins", "[form]\nmusic=1\nmusicfile=Theme.ogg\n", { "Theme.ogg", "theme.ogg" },
            { "readAhead /media/disc/Theme.ogg 2097152", "readAhead.wait 1000", "player.open /media/disc/Theme.ogg", "player.play",
                "soundBox.setVisible true" }, true },
        { "ambiguous-case-plays-nothing", "[form]\nmusic=1\nmusicfile=THEME.OGG\n", { "Theme.ogg", "theme.ogg" }, {},
            true },
        { "absolute-windows-path", "[form]\nmusic=1\nmusicfile=C:\\theme.mp3\n", { "theme.mp3" }, {}, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicRig rig;
        for (const auto& name : row.existingFiles)
            rig.files.setFile("/media/disc/" + name, "bytes");
        rig.runStage(row.settings);
        EXPECT_EQ(rig.log.calls, row.expectedCalls);
        EXPECT_EQ(rig.music.musicEnabled(), row.expectedMusicEnabled);
    }
}

// A failed open lets the device's text out as std::runtime_error; the box never becomes visible,
// yet music still counts as enabled.
TEST(MusicStage, AFailedOpenRaisesTheDevicesTextAndLeavesTheBoxHidden)
{
    MusicRig rig;
    rig.files.setFile("/media/disc/theme.ogg", "damaged");
    rig.device.openError = "Could not determine type of stream.";
    try {
        rig.runStage("[form]\nmusic=1\nmusicfile=theme.ogg\n");
        // Reached only if runStage returned normally.
        FAIL() << "the open's failure was swallowed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not determine type of stream.");
    }
    EXPECT_FALSE(rig.box.visible);
    EXPECT_TRUE(rig.music.musicEnabled());
}

TEST(MusicLoop, LoopsOnASuccessfulNoticeOnly)
{
    struct Case {
        const char* name;
        NotifyValue value;
        bool playsAgain;
    };
    // Superseded, Aborted and Failed all end the loop; only Successful plays again, and once.
    const std::vector<Case> cases {
        { "successful", NotifyValue::Successful, true },
        { "superseded", NotifyValue::Superseded, false },
        { "aborted", NotifyValue::Aborted, false },
        { "failed", NotifyValue::Failed, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicRig rig;
        rig.startPlaying();
        // The handler is called directly, without finishTrack, so the notice's value alone
        // decides.
        rig.music.onPlayerNotice(row.value);
        std::vector<std::string> playedAgain { "player.play" };
        EXPECT_EQ(rig.log.calls, row.playsAgain ? playedAgain : std::vector<std::string> {});
    }
}

TEST(MusicLoop, TheEndOfTheTrackStartsItAgainAndAgain)
{
    MusicRig rig;
    rig.startPlaying();
    // Each finishTrack ends the track the previous play started, so three ends give three plays
    // and three Successful notices.
    for (int loop = 0; loop < 3; ++loop)
        rig.device.finishTrack();
    EXPECT_EQ(rig.log.calls, (std::vector<std::string> { "player.play", "player.play", "player.play" }));
    EXPECT_EQ(rig.notices, (std::vector<NotifyValue>(3, NotifyValue::Successful)));
}

TEST(MusicLoop, AFailingReplayIsRecordedNotRaised)
{
    MusicRig rig;
    rig.startPlaying();
    // Closing the player behind the music's back makes the replay fail; the notice handler keeps
    // the error in lastError instead of raising it.
    rig.player.close();
    EXPECT_NO_THROW(rig.music.onPlayerNotice(NotifyValue::Successful));
    EXPECT_EQ(rig.player.lastError(), "No MCI device open");
}

TEST(SoundBox, PausesAndResumesTheLoop)
{
    MusicRig rig;
    rig.startPlaying();
    rig.click(false);
    // The pause's Aborted notice is delivered only here.
    rig.loop.runPosted();
    EXPECT_EQ(rig.notices, std::vector<NotifyValue> { NotifyValue::Aborted });
    rig.device.finishTrack(); // a paused track never ends, and an aborted loop stays ended
    rig.click(true);
    rig.device.finishTrack();
    // The paused track's finishTrack adds nothing, so the second play is the replay after the
    // resumed track ended.
    EXPECT_EQ(rig.log.calls, (std::vector<std::string> { "player.pause", "player.play", "player.play" }));
}

TEST(SoundBox, DoesNothingWhenMusicWasNotAskedFor)
{
    MusicRig rig;
    // With music=0, neither an untick nor a tick reaches the player or the box.
    rig.runStage("[form]\nmusic=0\n");
    rig.click(false);
    rig.click(true);
    EXPECT_TRUE(rig.log.calls.empty());
}

TEST(SoundBox, AfterTheDeviceClosedEveryClickFails)
{
    MusicRig rig;
    rig.startPlaying();
    rig.music.silence();
    // Both states are tried after silence, and each click raises the player's error, the untick
    // included.
    for (bool ticked : { false, true, false }) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        try {
            rig.click(ticked);
            FAIL() << "the click did not fail";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "No MCI device open");
        }
    }
}

TEST(Silence, StopsAndClosesThePlayer)
{
    MusicRig rig;
    rig.startPlaying();
    rig.music.silence();
    // Silence stops before it closes, then unticks and disables the box.
    EXPECT_EQ(rig.log.calls,
        (std::vector<std::string> { "player.stop", "player.close", "soundBox.setChecked false", "soundBox.setEnabled false" }));
}

TEST(Silence, IsSilentWhenNoMusicIsOpen)
{
    MusicRig rig;
    // Before any music was opened silence calls nothing, and after one silence a second one also
    // throws nothing.
    EXPECT_NO_THROW(rig.music.silence());
    EXPECT_TRUE(rig.log.calls.empty());
    rig.startPlaying();
    rig.music.silence();
    EXPECT_NO_THROW(rig.music.silence());
}

TEST(Silence, LeavesTheSoundBoxUntickedAndDisabled)
{
    MusicRig rig;
    rig.startPlaying();
    rig.music.silence();
    EXPECT_FALSE(rig.box.isChecked);
    EXPECT_FALSE(rig.box.enabled);
    // The box stays on screen, only unticked and disabled.
    EXPECT_TRUE(rig.box.visible);
}

// The sound server goes away while the music plays: the player opens the file
// again later, and at once when Sound is ticked, until the server answers.
TEST(BackgroundMusic, ComesBackAfterThePlaybackFailed)
{
    struct Step {
        const char* action;
        std::vector<std::string> expectedCalls;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A 'wait' runs the delayed retry. With the server back, the retry opens and plays; with it
    // gone, only the open is logged and another retry waits. While the box is unticked a wait does
    // nothing, and a tick opens at once.
    const std::vector<Case> cases {
        { "server-back-at-the-first-retry",
            { { "fail", {} }, { "wait", { "player.open /media/disc/theme.ogg", "player.play" } }, { "wait", {} } } },
        { "server-back-later",
            { { "fail", {} }, { "server-gone", {} }, { "wait", { "player.open /media/disc/theme.ogg" } },
                { "wait", { "player.open /media/disc/theme.ogg" } }, { "server-back", {} },
                { "wait", { "player.open /media/disc/theme.ogg", "player.play" } } } },
        { "tick-tries-at-once",
            { { "server-gone", {} }, { "fail", {} }, { "untick", {} }, { "wait", {} }, { "server-back", {} },
                { "tick", { "player.open /media/disc/theme.ogg", "player.play" } }, { "wait", {} } } },
        { "tick-while-still-gone-keeps-trying",
            { { "server-gone", {} }, { "fail", {} }, { "untick", {} },
                { "tick", { "player.open /media/disc/theme.ogg" } }, { "server-back", {} },
                { "wait", { "player.open /media/disc/theme.ogg", "player.play" } } } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicRig rig;
        rig.startPlaying();
        for (const auto& step : row.steps) {
            SCOPED_TRACE(step.action);
            rig.log.calls.clear();
            std::string action = step.action;
            // No step may raise an error: a failure here is never shown.
            if (action == "fail")
                rig.device.fail("Disconnected");
            else if (action == "wait")
                rig.loop.runDelayed();
            else if (action == "server-gone")
                rig.device.openError = "No sound server to play to";
            else if (action == "server-back")
                rig.device.openError.clear();
            else
                rig.click(action == "tick");
            // Posted notices are delivered after each step, so what they cause counts toward that
            // step.
            rig.loop.runPosted();
            EXPECT_EQ(rig.log.calls, step.expectedCalls);
        }
        // A tick and a pending retry must not leave two retries queued.
        EXPECT_LE(rig.loop.delayed.size(), 1u) << "more than one retry waiting";
    }
}

// A file that never gets ready fails every open some time after it: the
// retries wait ever longer and then stop, so the machine is not kept busy,
// until Sound is ticked again or the track plays to its end.
TEST(BackgroundMusic, RetriesWaitEverLongerThenStopUntilSoundIsTickedOrTheTrackEnds)
{
    struct Case {
        const char* name;
        // What happens once the retries have stopped.
        std::function<void(MusicRig&)> restart;
    };
    const std::vector<Case> cases {
        { "tick-again",
            [](MusicRig& rig) {
                rig.click(false);
                rig.click(true);
            } },
        { "track-ends",
            [](MusicRig& rig) {
                // With the error cleared, the player is opened again and plays to the track's end;
                // the error is then set again so that the next open fails.
                rig.device.openError.clear();
                rig.player.reopen();
                rig.player.play();
                rig.device.finishTrack();
                rig.device.openError = "The file did not become ready in time";
            } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicRig rig;
        rig.startPlaying();
        rig.device.openError = "The file did not become ready in time";
        rig.device.fail("The file did not become ready in time");
        std::vector<int> waits;
        // Runs each delayed retry and its posted notices until none waits, recording how long each
        // one waited.
        while (!rig.loop.delayed.empty()) {
            waits.push_back(rig.loop.delayed.front().first);
            rig.loop.runDelayed();
            rig.loop.runPosted();
        }
        // The waits double from 2000, and no retry follows the 16000 one: four in all.
        EXPECT_EQ(waits, (std::vector<int> { 2000, 4000, 8000, 16000 }));
        row.restart(rig);
        rig.loop.runPosted();
        rig.device.fail("The file did not become ready in time");
        // The restart resets the waits, so a new failure waits 2000 again.
        ASSERT_EQ(rig.loop.delayed.size(), 1u) << "no retry after the restart";
        EXPECT_EQ(rig.loop.delayed.back().first, 2000);
    }
}

TEST(BackgroundMusic, ATickCancelsTheLongWaitOfARetry)
{
    MusicRig rig;
    rig.startPlaying();
    rig.device.openError = "No sound server to play to";
    rig.device.fail("Disconnected");
    // Three retries run, waiting 2000, 4000 and 8000, so the one still waiting is the fourth, at
    // 16000.
    for (int retry = 0; retry < 3; ++retry) {
        rig.loop.runDelayed();
        rig.loop.runPosted();
    }
    ASSERT_EQ(rig.loop.delayed.back().first, 16000);
    // The tick tries at once while the server is still gone, which leaves a 2000 retry behind it.
    rig.click(false);
    rig.click(true);
    rig.device.openError.clear();
    rig.log.calls.clear();
    // Only one open and play appear, so the 16000 retry did not outlive the tick.
    rig.loop.runDelayed();
    EXPECT_EQ(rig.log.calls, (std::vector<std::string> { "player.open /media/disc/theme.ogg", "player.play" }))
        << "the 2-second retry after the tick, and nothing from the 16-second one";
}

// Two launchers started from one menu folder: the first plays, the second
// shows its Sound box unticked and opens nothing.
struct TwoLaunchers {
    testing::ClaimTable menu;
    // Optional, so a test can destroy a launcher as if it quit and start a new one in its place;
    // first is built before second and so claims the music.
    std::optional<MusicRig> first { std::in_place, &menu };
    std::optional<MusicRig> second { std::in_place, &menu };

    TwoLaunchers()
    {
        // Both run the same stage; the first takes the claim, and the second finds it taken.
        for (MusicRig* rig : { &*first, &*second }) {
            rig->files.setFile("/media/disc/theme.ogg", "OggS");
            rig->runStage("[form]\nmusic=1\nmusicfile=theme.ogg\n");
        }
    }
};

TEST(MusicClaim, TheSecondLauncherOfAMenuShowsItsBoxUntickedAndOpensNothing)
{
    TwoLaunchers run;
    EXPECT_EQ(run.first->log.calls,
        (std::vector<std::string> { "readAhead /media/disc/theme.ogg 2097152", "readAhead.wait 1000",
            "player.open /media/disc/theme.ogg", "player.play", "soundBox.setVisible true" }));
    EXPECT_EQ(run.second->log.calls, (std::vector<std::string> { "soundBox.setChecked false", "soundBox.setVisible true" }));
    // The second's box is unticked but enabled, and musicEnabled is true, so a later tick can
    // still start it.
    EXPECT_TRUE(run.second->box.enabled);
    EXPECT_TRUE(run.second->music.musicEnabled());
}

TEST(MusicClaim, OnlyOneLauncherPlaysWhateverTheBoxesAndLinksDo)
{
    const std::vector<std::string> opensAndPlays { "player.open /media/disc/theme.ogg", "player.play" };
    const std::vector<std::string> tickTakenBack { "soundBox.setChecked false" };
    struct Step {
        const char* who;
        const char* action;
        std::vector<std::string> expectedCalls;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A tick while another launcher plays is taken back by unticking the box. When one launcher
    // quits, unticks or is silenced, another's tick can open or play, while a paused launcher's
    // tick is refused while the other plays. Silencing the waiting second only unticks and
    // disables its box. A second whose open fails keeps no claim, so a newly started first plays.
    const std::vector<Case> cases {
        { "tick-while-the-first-plays-is-taken-back", { { "second", "tick", tickTakenBack } } },
        { "the-first-quits-then-a-tick-plays",
            { { "first", "quit", {} }, { "second", "tick", opensAndPlays }, { "second", "untick", { "player.pause" } },
                { "second", "tick", { "player.play" } } } },
        { "the-first-unticks-then-a-tick-plays-and-the-first-is-taken-back",
            { { "first", "untick", { "player.pause" } }, { "second", "tick", opensAndPlays },
                { "first", "tick", tickTakenBack }, { "second", "untick", { "player.pause" } },
                { "first", "tick", { "player.play" } }, { "second", "tick", tickTakenBack } } },
        { "the-first-silenced-then-a-tick-plays",
            { { "first", "silence", { "player.stop", "player.close", "soundBox.setChecked false", "soundBox.setEnabled false" } },
                { "second", "tick", opensAndPlays } } },
        { "a-link-silences-the-waiting-launcher-for-good",
            { { "second", "silence", { "soundBox.setChecked false", "soundBox.setEnabled false" } },
                { "first", "untick", { "player.pause" } }, { "first", "tick", { "player.play" } } } },
        { "a-file-the-second-cannot-play-keeps-no-claim",
            { { "first", "quit", {} }, { "second", "open-fails", {} },
                { "second", "tick-raises", { "player.open /media/disc/theme.ogg", "soundBox.setChecked false" } },
                { "first", "start",
                    { "readAhead /media/disc/theme.ogg 2097152", "readAhead.wait 1000", "player.open /media/disc/theme.ogg",
                        "player.play", "soundBox.setVisible true" } } } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TwoLaunchers run;
        for (const auto& step : row.steps) {
            SCOPED_TRACE(std::string(step.who) + " " + step.action);
            // A reference to the optional itself, so quit and start can destroy or rebuild the
            // launcher in place.
            auto& launcher = std::string(step.who) == "first" ? run.first : run.second;
            std::string action = step.action;
            if (action == "quit") {
                // Destroying the rig is how a launcher quits here; the later steps show its claim
                // ends with it.
                launcher.reset();
                continue;
            }
            if (action == "start") {
                // A new launcher on the same claim table, as if started again.
                launcher.emplace(&run.menu);
                launcher->files.setFile("/media/disc/theme.ogg", "OggS");
                launcher->runStage("[form]\nmusic=1\nmusicfile=theme.ogg\n");
                EXPECT_EQ(launcher->log.calls, step.expectedCalls);
                continue;
            }
            launcher->log.calls.clear();
            if (action == "open-fails")
                launcher->device.openError = "Could not open resource for reading.";
            else if (action == "silence")
                launcher->music.silence();
            else if (action == "tick-raises")
                EXPECT_THROW(launcher->click(true), std::runtime_error);
            else
                launcher->click(action == "tick");
            launcher->loop.runPosted();
            EXPECT_EQ(launcher->log.calls, step.expectedCalls);
        }
        // Whatever the steps did, no more than one launcher may hold the claim at the end.
        int holders = (run.first && run.first->claim.held()) + (run.second && run.second->claim.held());
        EXPECT_LE(holders, 1);
    }
}

TEST(NotifyingPlayer, OpenReadsOnlyTheHeadOfTheFile)
{
    const std::string frame = testing::firstFrame({});
    struct Case {
        const char* name;
        std::string contents;
        bool realSamples;
    };
    // 1 << 20 zeros after a frame, a tag of 4 << 20 bytes before one, 8 << 20 zeros, and a tag
    // whose size runs past the end.
    const std::vector<Case> cases {
        { "lame-mp3", frame + std::string(1 << 20, '\0'), true },
        { "after-a-large-id3v2-tag", testing::id3Tag(4 << 20) + frame, true },
        { "zeros", std::string(8 << 20, '\0'), false },
        { "id3v2-tag-past-the-end", "ID3\x04\0\0\x7F\x7F\x7F\x7F", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicRig rig;
        rig.files.setFile("/t.mp3", row.contents);
        rig.player.setFileName("/t.mp3");
        rig.player.open();
        EXPECT_EQ(rig.device.realSamples.has_value(), row.realSamples);
        // Fewer than 1024 bytes are handed out even past a 4 << 20 tag that hides the frame, so
        // open skips the tag by its size instead of reading through it.
        EXPECT_LT(rig.files.bytesHandedOut("/t.mp3"), 1024u);
    }
}

TEST(NotifyingPlayer, CommandsOnAClosedPlayerFail)
{
    MusicRig rig;
    // Without an open, play, pause and stop all raise 'No MCI device open'.
    const std::vector<std::pair<const char*, std::function<void()>>> commands {
        { "play", [&] { rig.player.play(); } },
        { "pause", [&] { rig.player.pause(); } },
        { "stop", [&] { rig.player.stop(); } },
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        try {
            command();
            FAIL() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "No MCI device open");
        }
    }
    // Close on a player that is not open raises nothing, and no command reaches the device.
    EXPECT_NO_THROW(rig.player.close());
    EXPECT_TRUE(rig.log.calls.empty());
}

TEST(NotifyingPlayer, NoticesOfInterruptedCommands)
{
    struct Case {
        const char* name;
        std::function<void(music::NotifyingPlayer&)> then;
        std::vector<NotifyValue> expected;
    };
    // Playing again supersedes the notice the stage's play asked for, playing with Notify::No
    // leaves it waiting, and pause, stop and close abort it. With setNotify(true), the stop asks
    // for a notice of its own, which reports Successful after the Aborted one.
    const std::vector<Case> cases {
        { "play-again-supersedes", [](auto& p) { p.play(); }, { NotifyValue::Superseded } },
        { "play-without-notice-leaves-it", [](auto& p) { p.play(music::Notify::No); }, {} },
        { "pause-aborts", [](auto& p) { p.pause(); }, { NotifyValue::Aborted } },
        { "stop-aborts", [](auto& p) { p.stop(); }, { NotifyValue::Aborted } },
        { "close-aborts", [](auto& p) { p.close(); }, { NotifyValue::Aborted } },
        { "stop-with-notify-aborts-then-succeeds",
            [](auto& p) {
                p.setNotify(true);
                p.stop();
            },
            { NotifyValue::Aborted, NotifyValue::Successful } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicRig rig;
        rig.player.onNotify([&](NotifyValue value) { rig.notices.push_back(value); });
        rig.startPlaying();
        row.then(rig.player);
        // A notice is posted, never delivered inside the command that caused it.
        EXPECT_TRUE(rig.notices.empty()) << "a notice arrived inside the command";
        rig.loop.runPosted();
        EXPECT_EQ(rig.notices, row.expected);
    }
}

TEST(NotifyingPlayer, PauseTogglesOnlyBetweenPlayingAndPaused)
{
    MusicRig rig;
    rig.startPlaying();
    rig.player.pause();
    rig.player.pause();
    rig.player.stop();
    rig.player.pause();
    // A pause on a playing track pauses, a second pause resumes with play, stop stops, and a pause
    // after stop does nothing.
    EXPECT_EQ(rig.log.calls, (std::vector<std::string> { "player.pause", "player.play", "player.stop" }));
}

TEST(NotifyingPlayer, ClosesTheDeviceWhenDestroyed)
{
    CallLog log;
    FakeFileSystem files;
    FakeEventLoop loop;
    FakeMediaPlayer device { log };
    files.setFile("/t.ogg", "x");
    {
        music::NotifyingPlayer player(device, files, loop);
        player.setFileName("/t.ogg");
        player.open();
    }
    // Leaving the scope destroys the player, and its last device call is close.
    EXPECT_EQ(log.calls.back(), "player.close");
}

// The main window with its settings file, and a music file beside it.
struct MusicWindow : testing::FakeProgram {
    testing::DirectSink sink;
    // Held by pointer, so a test can destroy the window with reset while the rest of the program
    // stays.
    std::unique_ptr<MenuWindow> form;

    // With `menu`, one of the windows of launchers started from the same menu folder.
    explicit MusicWindow(const std::string& settings, testing::ClaimTable* menu = nullptr)
    {
        if (menu)
            musicClaim.shareWith(*menu);
        files.setExecutablePath("/media/disc/qvzmenu");
        files.setFile("/media/disc/theme.ogg", "OggS");
        files.setFile("/media/disc/autorun.inf", settings);
        // The files are written before the window is made, because making it already runs the
        // music stage, as the first calls the tests take show.
        form = std::make_unique<MenuWindow>(platform(), sink, clock());
    }

    testing::FakeCheckBox& box() { return window().sound; }
    FakeMediaPlayer& device() { return window().player; }

    void click(bool ticked)
    {
        box().isChecked = ticked;
        box().clicked();
    }

    // What the player and the Sound box were asked since the last look.
    std::vector<std::string> takeMusicCalls()
    {
        std::vector<std::string> calls;
        // Keeps only player and Sound box calls but clears the whole log, so other calls never
        // pile up between looks.
        for (const auto& call : log.calls) {
            if (call.starts_with("player.") || call.starts_with("soundBox."))
                calls.push_back(call);
        }
        log.calls.clear();
        return calls;
    }
};

constexpr const char* kMusicOn = "[form]\nmusic=1\nmusicfile=theme.ogg\n";

TEST(MainWindowMusic, TheSoundBoxIsTheDesignsAndShowsOnlyWithMusic)
{
    struct Case {
        const char* name;
        const char* settings;
        bool shown;
    };
    // The box is always captioned Sound, ticked and enabled; it shows only when music is on and
    // its file exists.
    const std::vector<Case> cases {
        { "music", kMusicOn, true },
        { "no-music", "[form]\nmusic=0\nmusicfile=theme.ogg\n", false },
        { "music-without-its-file", "[form]\nmusic=1\nmusicfile=gone.ogg\n", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicWindow run(row.settings);
        EXPECT_EQ(run.box().caption, "Sound");
        EXPECT_TRUE(run.box().isChecked);
        EXPECT_TRUE(run.box().enabled);
        EXPECT_EQ(run.box().visible, row.shown);
    }
}

TEST(MainWindowMusic, TheTrackLoopsTheSoundBoxPausesItAndItComesBackAfterAFailure)
{
    MusicWindow run(kMusicOn);
    // Unlike MusicRig, the window ticks the box itself first; its read-ahead calls are filtered
    // out by takeMusicCalls.
    EXPECT_EQ(run.takeMusicCalls(), (std::vector<std::string> { "soundBox.setChecked true",
                                        "player.open /media/disc/theme.ogg", "player.play", "soundBox.setVisible true" }));
    run.device().finishTrack();
    EXPECT_EQ(run.takeMusicCalls(), std::vector<std::string> { "player.play" }) << "the end of the track";
    run.click(false);
    run.click(true);
    EXPECT_EQ(run.takeMusicCalls(), (std::vector<std::string> { "player.pause", "player.play" })) << "the Sound box";
    run.device().fail("Disconnected");
    // After a failure nothing happens until the loop's delayed retry runs.
    EXPECT_EQ(run.takeMusicCalls(), std::vector<std::string> {}) << "nothing until the retry's time";
    run.application.loop.runDelayed();
    EXPECT_EQ(run.takeMusicCalls(), (std::vector<std::string> { "player.open /media/disc/theme.ogg", "player.play" }))
        << "the retry";
    // None of these steps may open an error box.
    EXPECT_TRUE(run.errorBoxes().empty());
}

TEST(MainWindowMusic, ALinkToAnMp3FileSilencesTheMusicForGood)
{
    struct Case {
        const char* name;
        const char* link;
        bool silences;
    };
    // Only a link ending in lower-case '.mp3' silences. Capitals, a longer extension, a query, or
    // a backslash or colon part after the extension all keep the music.
    const std::vector<Case> cases {
        { "mp3", "file:///media/disc/song.mp3", true },
        { "windows-path", "D:\\menu\\songs\\song.mp3", true },
        { "capitals-do-not-match", "file:///media/disc/song.MP3", false },
        { "mixed-case", "song.Mp3", false },
        { "longer-extension", "song.mp3x", false },
        { "query-after-it", "http://example.com/song.mp3?x=1", false },
        { "dot-before-backslash", "D:\\a.mp3\\song", false },
        { "dot-before-colon", "a.mp3:stream", false },
        { "no-extension", "song", false },
        { "htm", "file:///media/disc/page.htm", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicWindow run(kMusicOn);
        run.takeMusicCalls();
        run.window().view.reportNavigation({ row.link, "file:///media/disc/qvz.htm", 1 });
        std::vector<std::string> silenced { "player.stop", "player.close", "soundBox.setChecked false",
            "soundBox.setEnabled false" };
        EXPECT_EQ(run.takeMusicCalls(), row.silences ? silenced : std::vector<std::string> {});
    }
}

TEST(MainWindowMusic, TheMusicEndsWithTheWindow)
{
    struct Case {
        const char* name;
        const char* settings;
        std::vector<std::string> calls;
    };
    // A playing window closes the player without stopping it first, and a window without music
    // calls nothing.
    const std::vector<Case> cases {
        { "playing", kMusicOn, { "player.close" } },
        { "no-music", "[form]\nmusic=0\n", {} },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        MusicWindow run(row.settings);
        run.takeMusicCalls();
        run.window().destroyed();
        EXPECT_EQ(run.takeMusicCalls(), row.calls);
    }
}

TEST(MainWindowMusic, OfTwoWindowsOfOneMenuOnlyOnePlaysUntilItsWindowIsGone)
{
    testing::ClaimTable menu;
    MusicWindow first(kMusicOn, &menu);
    MusicWindow second(kMusicOn, &menu);
    // The second window finds the claim taken, so its box is shown unticked and its device never
    // opens.
    second.takeMusicCalls();
    EXPECT_TRUE(second.box().visible);
    EXPECT_FALSE(second.box().isChecked);
    EXPECT_TRUE(second.device().opened.path.empty()) << "the second window opened the music";

    // Destroying the first window must give up its claim, or the second's tick could not play.
    first.form.reset();
    second.click(true);
    EXPECT_EQ(second.takeMusicCalls(), (std::vector<std::string> { "player.open /media/disc/theme.ogg", "player.play" }));
    EXPECT_TRUE(second.errorBoxes().empty());
}

}
}
