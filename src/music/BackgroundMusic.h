#pragma once
// The background music of the main window: started by the music stage of its
// creation, looped on every successful completion notice, paused and resumed
// by the Sound box, and silenced for good by a link to an ".mp3" file.
//
// The music owns the window's music-enabled flag: its music stage is the one
// writer, and the flag gates the Sound box.
//
// When playback fails after the start (the sound server went away or
// restarted), the music comes back by itself: the player opens the file again
// kRecoveryMilliseconds later while Sound is ticked, and at once when it is
// ticked again. Each retry that fails waits twice as long as the one before,
// and after kRecoveryRetries of them the music is left alone until Sound is
// ticked again or the track has played to its end: a file that never gets
// ready keeps a core busy through every open (a parser that reads the whole
// file first cannot be stopped halfway), and a sound server that restarts is
// back within seconds. Background music is not
// worth interrupting anyone for, so the failures are recorded by the player
// and never shown in a box.
//
// Of the launchers started from one menu folder, one plays the music: the
// one holding the menu's music claim, which is taken as the music starts or
// is ticked on and let go when Sound is unticked, the music is silenced or
// the launcher ends. A launcher that finds the claim held elsewhere shows its
// window and its Sound box unticked, and opens no music file; ticking the box
// plays the music there once no other launcher of the menu plays it (the
// other one quit or has Sound unticked), and otherwise unticks it again. No
// launcher takes the music over by itself: a window whose Sound box is
// unticked stays silent.
//
// Before the music stage opens the file, it reads the file ahead, once from
// its start, and waits for that read: the media framework then jumps about
// the file (its head, its tail, its head again) in memory, where from a disc
// each jump would cost a seek of a tenth of a second. The read is bounded,
// in bytes and in time, so that a long track or a slow medium costs the
// window's appearance no more than a moment; what was not read ahead is read
// by the framework as it plays.

#include "music/NotifyingPlayer.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/MusicClaim.h"
#include "platform/ReadAhead.h"
#include "platform/Window.h"
#include "settings/MenuFolder.h"

#include <memory>
#include <string>
#include <string_view>

namespace qvz::music {

class BackgroundMusic {
public:
    static constexpr int kRecoveryMilliseconds = 2000;
    // 2 + 4 + 8 + 16 seconds: half a minute of trying.
    static constexpr int kRecoveryRetries = 4;
    // The most of the music file read ahead of its open: a whole track of a
    // minute or two, a fifth of a second from a DVD.
    static constexpr uint64_t kReadAheadBytes = 2 * 1024 * 1024;
    // The longest the music stage waits for that read.
    static constexpr int kReadAheadWaitMilliseconds = 1000;

    BackgroundMusic(platform::FileSystem& files, platform::EventLoop& events, NotifyingPlayer& player,
        platform::CheckBox& soundBox, platform::MusicClaim& claim, platform::ReadAhead& readAhead);
    // Lets the claim go with the window.
    ~BackgroundMusic();
    BackgroundMusic(const BackgroundMusic&) = delete;
    BackgroundMusic& operator=(const BackgroundMusic&) = delete;

    // The music stage of applySettings: clears the music-enabled flag, then sets it when
    // the settings ask for music. Throws the device's message when the file
    // is there but cannot be played; the Sound box then stays hidden. When
    // another launcher of the menu plays its music, the box shows unticked
    // and nothing is opened.
    void musicStage(const SettingsReader& settings);

    bool musicEnabled() const { return m_musicEnabled; }

    // A completion notice of the player: a track that played to its end
    // starts again. A failure of that play is recorded by the player only.
    void onPlayerNotice(NotifyValue value);

    // After a click has toggled the Sound box: ticked plays (resuming and
    // keeping the loop going, starting again after a failure, or opening the
    // file the music stage left to another launcher), unticked pauses. A tick
    // while another launcher plays the menu's music is taken back.
    void onSoundBoxClicked();

    // Stops and closes the player for good, silently (a link to an ".mp3"
    // file does this). The Sound box then has nothing left to control: it is
    // unticked and disabled.
    void silence();

private:
    void openAndPlay();
    void recover();
    void recoverLater();
    // From now on the retries start again at the shortest wait.
    void restartRetries();

    platform::FileSystem& m_files;
    platform::EventLoop& m_events;
    NotifyingPlayer& m_player;
    platform::CheckBox& m_soundBox;
    platform::MusicClaim& m_claim;
    platform::ReadAhead& m_readAhead;
    bool m_musicEnabled = false;
    // The menu folder the claim is taken for; empty until the music stage
    // finds the music file.
    std::string m_menuFolder;
    // The music stage found the music played by another launcher and left
    // the player closed; the first tick that gets the claim opens it.
    bool m_openDeferred = false;
    bool m_recoveryPending = false;
    // Retries made since Sound was last ticked or the track last played to
    // its end.
    int m_retries = 0;
    // Counts the restarts of the retries; a retry posted before the last
    // restart does nothing.
    int m_retryRound = 0;
    // Calls posted for later hold this weakly, so none reaches a destroyed object.
    std::shared_ptr<BackgroundMusic*> m_self = std::make_shared<BackgroundMusic*>(this);
};

}
