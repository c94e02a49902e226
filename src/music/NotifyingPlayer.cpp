/*
 * Wraps an audio device so that at most one completion notice is outstanding. Every command first
 * calls beginCommand, which settles a pending play notice (Aborted for pause, stop, close and
 * reopen, Superseded when the new command asks for its own) and reports whether this command wants
 * one. Play's notice is answered by the device's ended or failed callback. Other commands complete
 * at once and post their notice through the event loop, guarded by a weak pointer. A device
 * failure records its message, marks the player failed, answers any pending notice with Failed,
 * then calls the failed handler.
 */
#include "music/NotifyingPlayer.h"

#include "music/MusicFile.h"

#include <stdexcept>

namespace qvz::music {

NotifyingPlayer::NotifyingPlayer(platform::MediaPlayer& device, platform::FileSystem& files, platform::EventLoop& events)
    : m_device(device)
    , m_files(files)
    , m_events(events)
{
    // A track end that play asked no notice for is ignored.
    m_device.onEnded([this] {
        if (!m_playNoticePending)
            return;
        m_playNoticePending = false;
        deliver(NotifyValue::Successful);
    });
    m_device.onFailed([this](const std::string& message) {
        m_lastError = message;
        m_failed = true;
        if (m_playNoticePending) {
            m_playNoticePending = false;
            deliver(NotifyValue::Failed);
        }
        if (m_failedHandler)
            m_failedHandler();
    });
}

// The handlers are cleared before the close, so closing raises no callback into this object.
NotifyingPlayer::~NotifyingPlayer()
{
    // The device may outlive this control; no notice may reach a dead one.
    m_device.onEnded({});
    m_device.onFailed({});
    if (m_open)
        m_device.close();
}

void NotifyingPlayer::requireOpen() const
{
    if (!m_open)
        throw std::runtime_error(kNoDeviceOpen);
}

bool NotifyingPlayer::beginCommand(Interrupts interrupts, bool playDefault)
{
    // The setNotify request is used up by whatever command comes next, even one that then throws.
    // For example, a plain play() while a play notice is pending gives wantsNotice true, so the
    // old notice is posted as Superseded.
    bool wantsNotice = m_notifyNext || playDefault;
    m_notifyNext = false;
    if (m_playNoticePending && (interrupts == Interrupts::Yes || wantsNotice)) {
        m_playNoticePending = false;
        deliverLater(interrupts == Interrupts::Yes ? NotifyValue::Aborted : NotifyValue::Superseded);
    }
    return wantsNotice;
}

void NotifyingPlayer::open()
{
    // Closing first aborts any pending notice and frees the previous file. If the device open then
    // throws, m_open stays false while m_track already holds the new track.
    close();
    beginCommand(Interrupts::No, false);
    m_track = trackFor(m_files, m_fileName);
    m_device.open(m_track);
    m_open = true;
    m_failed = false;
}

void NotifyingPlayer::reopen()
{
    requireOpen();
    beginCommand(Interrupts::Yes, false);
    // The device closes itself when the open fails, and stays quiet until the
    // next reopen; the player stays open, so the Sound box raises no error.
    m_device.open(m_track);
    m_failed = false;
}

void NotifyingPlayer::play(Notify notify)
{
    requireOpen();
    bool wantsNotice = beginCommand(Interrupts::No, notify == Notify::Yes);
    m_device.play();
    // Set only once device.play has returned, so a play that throws leaves no notice pending.
    m_playNoticePending = wantsNotice;
}

void NotifyingPlayer::pause()
{
    requireOpen();
    bool wantsNotice = beginCommand(Interrupts::Yes, false);
    switch (m_device.mode()) {
    case platform::PlayerMode::Playing:
        m_device.pause();
        break;
    case platform::PlayerMode::Paused:
        m_device.play();
        break;
    default:
        break;
    }
    // Pause and stop finish at once, so their notice is posted straight away.
    if (wantsNotice)
        deliverLater(NotifyValue::Successful);
}

void NotifyingPlayer::stop()
{
    requireOpen();
    bool wantsNotice = beginCommand(Interrupts::Yes, false);
    m_device.stop();
    if (wantsNotice)
        deliverLater(NotifyValue::Successful);
}

void NotifyingPlayer::close()
{
    if (!m_open)
        return;
    bool wantsNotice = beginCommand(Interrupts::Yes, false);
    m_device.close();
    m_open = false;
    if (wantsNotice)
        deliverLater(NotifyValue::Successful);
}

void NotifyingPlayer::deliverLater(NotifyValue value)
{
    m_events.post([self = std::weak_ptr<NotifyingPlayer*>(m_self), value] {
        // A notice posted before the player was destroyed finds the weak pointer expired and is
        // dropped.
        if (auto alive = self.lock())
            (*alive)->deliver(value);
    });
}

void NotifyingPlayer::deliver(NotifyValue value)
{
    if (m_notifyHandler)
        m_notifyHandler(value);
}

}
