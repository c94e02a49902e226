#include "music/BackgroundMusic.h"

#include <exception>

namespace qvz::music {

std::string musicFilePath(std::string_view launchFolder, std::string_view musicFile)
{
    std::string path(launchFolder);
    for (char c : musicFile)
        path += c == '\\' ? '/' : c;
    return path;
}

BackgroundMusic::BackgroundMusic(platform::FileSystem& files, platform::EventLoop& events, TMediaPlayer& mediaPlayer1,
    platform::CheckBox& checkBox1)
    : m_files(files)
    , m_events(events)
    , m_mediaPlayer1(mediaPlayer1)
    , m_checkBox1(checkBox1)
{
    m_mediaPlayer1.onFailed([this] { recoverLater(); });
}

void BackgroundMusic::musicStage(const SettingsReader& settings)
{
    // Cleared first: the flag says what this creation's settings asked for.
    MusicEnabled = false;
    if (!settings.readBool(kFormSection, "music", false))
        return;
    MusicEnabled = true;
    std::string folder = launchFolder(m_files);
    // A name written on Windows ("Music\Theme.MID") may differ in letter
    // case from the file on the disc; one entry matching without regard to
    // case is taken for it.
    auto findMusicFile = [&] {
        std::string path = musicFilePath(folder, settings.readString(kFormSection, "musicfile", ""));
        return platform::resolveWindowsCase(m_files, path).value_or(path);
    };
    if (!m_files.fileExists(findMusicFile()))
        return;
    m_mediaPlayer1.setFileName(findMusicFile());
    m_mediaPlayer1.open();
    m_mediaPlayer1.play();
    m_checkBox1.setVisible(true);
}

void BackgroundMusic::MediaPlayer1Notify(NotifyValue value)
{
    if (value != NotifyValue::Successful)
        return;
    try {
        m_mediaPlayer1.setNotify(true);
        m_mediaPlayer1.play();
    } catch (const std::exception& error) {
        m_mediaPlayer1.recordError(error.what());
    }
}

void BackgroundMusic::CheckBox1Click()
{
    if (!MusicEnabled)
        return;
    if (!m_checkBox1.checked())
        m_mediaPlayer1.pause();
    else if (m_mediaPlayer1.isOpen() && m_mediaPlayer1.failed())
        recover();
    else
        m_mediaPlayer1.play();
}

void BackgroundMusic::recover()
{
    // Unticked meanwhile: the next tick tries again.
    if (!m_mediaPlayer1.isOpen() || !m_mediaPlayer1.failed() || !m_checkBox1.checked())
        return;
    try {
        m_mediaPlayer1.reopen();
        m_mediaPlayer1.play();
    } catch (const std::exception& error) {
        m_mediaPlayer1.recordError(error.what());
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
    bool wasOpen = m_mediaPlayer1.isOpen();
    try {
        m_mediaPlayer1.stop();
        m_mediaPlayer1.close();
    } catch (...) {
        // Silencing music that is not there is no failure worth a message.
    }
    // A ticked box over a closed player would answer every click with an
    // error of the program's own making.
    if (wasOpen) {
        m_checkBox1.setChecked(false);
        m_checkBox1.setEnabled(false);
    }
}

}
