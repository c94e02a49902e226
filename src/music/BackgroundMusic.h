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
// every kRecoveryMilliseconds while Sound is ticked, and at once when it is
// ticked again. Background music is not worth interrupting anyone for, so the
// failures are recorded by the player and never shown in a box.

#include "music/NotifyingPlayer.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "settings/MenuFolder.h"

#include <memory>
#include <string>
#include <string_view>

namespace qvz::music {

class BackgroundMusic {
public:
    static constexpr int kRecoveryMilliseconds = 2000;

    BackgroundMusic(platform::FileSystem& files, platform::EventLoop& events, NotifyingPlayer& player,
        platform::CheckBox& soundBox);

    // The music stage of applySettings: clears the music-enabled flag, then sets it when
    // the settings ask for music. Throws the device's message when the file
    // is there but cannot be played; the Sound box then stays hidden.
    void musicStage(const SettingsReader& settings);

    bool musicEnabled() const { return m_musicEnabled; }

    // A completion notice of the player: a track that played to its end
    // starts again. A failure of that play is recorded by the player only.
    void onPlayerNotice(NotifyValue value);

    // After a click has toggled the Sound box: ticked plays (resuming and
    // keeping the loop going, or starting again after a failure), unticked
    // pauses.
    void onSoundBoxClicked();

    // Stops and closes the player for good, silently (a link to an ".mp3"
    // file does this). The Sound box then has nothing left to control: it is
    // unticked and disabled.
    void silence();

private:
    void recover();
    void recoverLater();

    platform::FileSystem& m_files;
    platform::EventLoop& m_events;
    NotifyingPlayer& m_player;
    platform::CheckBox& m_soundBox;
    bool m_musicEnabled = false;
    bool m_recoveryPending = false;
    // Calls posted for later hold this weakly, so none reaches a destroyed object.
    std::shared_ptr<BackgroundMusic*> m_self = std::make_shared<BackgroundMusic*>(this);
};

}
