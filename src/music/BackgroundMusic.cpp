#include "music/BackgroundMusic.h"

#include <exception>

namespace qvz::music {

BackgroundMusic::BackgroundMusic(platform::FileSystem& files, platform::EventLoop& events, NotifyingPlayer& player,
    platform::CheckBox& soundBox)
    : m_files(files)
    , m_events(events)
    , m_player(player)
    , m_soundBox(soundBox)
{
    m_player.onFailed([this] { recoverLater(); });
}

void BackgroundMusic::musicStage(const SettingsReader& settings)
{
    // Cleared first: the flag says what this creation's settings asked for.
    m_musicEnabled = false;
    if (!readSetting(settings, form::kMusic))
        return;
    m_musicEnabled = true;
    std::string folder = launchFolder(m_files);
    // A name written on Windows ("Music\Theme.MID") may differ in letter
    // case from the file on the disc; one entry matching without regard to
    // case is taken for it. The name is read and looked up twice, once to
    // see that the file is there and once to open it, as the settings are
    // read everywhere: each use goes to the file again and keeps no copy
    // that could go stale.
    auto findMusicFile = [&] {
        std::string path = musicFilePath(folder, readSetting(settings, form::kMusicFile));
        return platform::resolveWindowsCase(m_files, path).value_or(path);
    };
    if (!m_files.fileExists(findMusicFile()))
        return;
    m_player.setFileName(findMusicFile());
    m_player.open();
    m_player.play();
    m_soundBox.setVisible(true);
}

void BackgroundMusic::onPlayerNotice(NotifyValue value)
{
    if (value != NotifyValue::Successful)
        return;
    try {
        m_player.setNotify(true);
        m_player.play();
    } catch (const std::exception& error) {
        m_player.recordError(error.what());
    }
}

void BackgroundMusic::onSoundBoxClicked()
{
    if (!m_musicEnabled)
        return;
    if (!m_soundBox.checked())
        m_player.pause();
    else if (m_player.isOpen() && m_player.failed())
        recover();
    else
        m_player.play();
}

void BackgroundMusic::recover()
{
    // Unticked meanwhile: the next tick tries again.
    if (!m_player.isOpen() || !m_player.failed() || !m_soundBox.checked())
        return;
    try {
        m_player.reopen();
        m_player.play();
    } catch (const std::exception& error) {
        m_player.recordError(error.what());
        recoverLater();
    }
}

void BackgroundMusic::recoverLater()
{
    if (m_recoveryPending)
        return;
    m_recoveryPending = true;
    m_events.postAfter(kRecoveryMilliseconds, [self = std::weak_ptr<BackgroundMusic*>(m_self)] {
        if (auto alive = self.lock()) {
            (*alive)->m_recoveryPending = false;
            (*alive)->recover();
        }
    });
}

void BackgroundMusic::silence()
{
    bool wasOpen = m_player.isOpen();
    try {
        m_player.stop();
        m_player.close();
    } catch (...) {
        // Silencing music that is not there is no failure worth a message.
    }
    // A ticked box over a closed player would answer every click with an
    // error of the program's own making.
    if (wasOpen) {
        m_soundBox.setChecked(false);
        m_soundBox.setEnabled(false);
    }
}

}
