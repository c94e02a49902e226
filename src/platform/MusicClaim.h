#pragma once
// The claim on a menu's background music: of the launchers started from one
// menu folder, only the one holding the claim plays the music.
//
// Implemented (gtk/SocketMusicClaim): an abstract Unix socket (nothing is
// written to disk) named after the folder's device and inode and the user,
// bound for as long as the claim is held; the kernel lets it go when the
// process ends, however it ends. Not implemented: being told when another
// launcher lets the claim go (the user ticks Sound again).

#include <string>

namespace qvz::platform {

class MusicClaim {
public:
    virtual ~MusicClaim() = default;

    // Claims the music of the menu in `menuFolder` for this launcher. False
    // only when another launcher of the same user holds it; true when this
    // one holds it already, and when no claim can be made at all (the folder
    // cannot be looked at, no socket can be had), so that music never stays
    // silent for want of the claim itself.
    virtual bool take(const std::string& menuFolder) = 0;
    // Lets the claim go; nothing when none is held.
    virtual void release() = 0;
};

}
