#include "music/BackgroundMusic.h"

#include <exception>

namespace qvz::music {

BackgroundMusic::BackgroundMusic(platform::FileSystem& files, platform::EventLoop& events, NotifyingPlayer& player,
    platform::CheckBox& soundBox, platform::MusicClaim& claim, platform::ReadAhead& readAhead)
    : m_files(files)
    , m_events(events)
    , m_player(player)
    , m_soundBox(soundBox)
    , m_claim(claim)
    , m_readAhead(readAhead)
{
    m_player.onFailed([this] { recoverLater(); });
}

BackgroundMusic::~BackgroundMusic()
{
    m_claim.release();
}

void BackgroundMusic::musicStage(const SettingsReader& settings)
{
    // Cleared first: the flag says what this creation's settings asked for.
    m_musicEnabled = false;
    m_openDeferred = false;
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
    m_menuFolder = folder;
    std::string file = findMusicFile();
    m_player.setFileName(file);
    if (!m_claim.take(m_menuFolder)) {
        // Another launcher of this menu plays the music; the file is not
        // even opened, so no second stream reaches the sound server.
        m_openDeferred = true;
        m_soundBox.setChecked(false);
        m_soundBox.setVisible(true);
        return;
    }
    m_readAhead.readAhead(file, kReadAheadBytes);
    m_readAhead.waitForReads(kReadAheadWaitMilliseconds);
    openAndPlay();
    m_soundBox.setVisible(true);
}

void BackgroundMusic::openAndPlay()
{
    try {
        m_player.open();
        m_player.play();
    } catch (...) {
        // Music that cannot be played here keeps no other launcher silent.
        m_claim.release();
        throw;
    }
}

void BackgroundMusic::onPlayerNotice(NotifyValue value)
{
    if (value != NotifyValue::Successful)
        return;
    restartRetries();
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
    if (!m_soundBox.checked()) {
        m_claim.release();
        if (!m_openDeferred)
            m_player.pause();
        return;
    }
    if (!m_claim.take(m_menuFolder)) {
        // Still played by another launcher of the menu.
        m_soundBox.setChecked(false);
        return;
    }
    if (m_openDeferred) {
        try {
            openAndPlay();
        } catch (...) {
            m_soundBox.setChecked(false);
            throw;
        }
        m_openDeferred = false;
        return;
    }
    try {
        restartRetries();
        if (m_player.isOpen() && m_player.failed())
            recover();
        else
            m_player.play();
    } catch (...) {
        m_claim.release();
        throw;
    }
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
    if (m_recoveryPending || m_retries == kRecoveryRetries)
        return;
    m_recoveryPending = true;
    int delay = kRecoveryMilliseconds << m_retries;
    ++m_retries;
    m_events.postAfter(delay, [self = std::weak_ptr<BackgroundMusic*>(m_self), round = m_retryRound] {
        auto alive = self.lock();
        if (!alive || (*alive)->m_retryRound != round)
            return;
        (*alive)->m_recoveryPending = false;
        (*alive)->recover();
    });
}

void BackgroundMusic::restartRetries()
{
    m_retries = 0;
    m_recoveryPending = false;
    ++m_retryRound;
}

void BackgroundMusic::silence()
{
    bool hadMusic = m_player.isOpen() || m_openDeferred;
    m_openDeferred = false;
    m_claim.release();
    try {
        m_player.stop();
        m_player.close();
    } catch (...) {
        // Silencing music that is not there is no failure worth a message.
    }
    // A ticked box over a closed player would answer every click with an
    // error of the program's own making.
    if (hadMusic) {
        m_soundBox.setChecked(false);
        m_soundBox.setEnabled(false);
    }
}

}
