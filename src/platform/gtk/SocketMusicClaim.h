#pragma once
// The music claim as an abstract Unix socket bound by the launcher that
// plays: "qvzmenu-music/<uid>/<device>:<inode>" of the menu folder, so two
// paths to one folder (a link, a second mount point of the same medium) name
// one claim, and another user's launcher never holds ours. The socket is
// close-on-exec: a program started from the menu does not keep it after the
// launcher is gone.

#include "platform/MusicClaim.h"

#include <string>

namespace qvz::gtk {

class SocketMusicClaim final : public platform::MusicClaim {
public:
    SocketMusicClaim() = default;
    ~SocketMusicClaim() override;
    SocketMusicClaim(const SocketMusicClaim&) = delete;
    SocketMusicClaim& operator=(const SocketMusicClaim&) = delete;

    bool take(const std::string& menuFolder) override;
    void release() override;

    // The socket's name for `menuFolder` without the leading zero byte;
    // nothing when the folder cannot be looked at.
    static std::string nameFor(const std::string& menuFolder);

private:
    // The bound socket while the claim is held, else -1.
    int m_socket = -1;
};

}
