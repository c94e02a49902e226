#pragma once
// The real backends, bundled for main().

#include "platform/Platform.h"
#include "platform/gtk/GioShell.h"
#include "platform/gtk/GtkApplication.h"
#include "platform/gtk/PosixFileSystem.h"
#include "platform/gtk/PosixReadAhead.h"
#include "platform/gtk/ProcessWorkarounds.h"
#include "platform/gtk/SocketMusicClaim.h"

namespace qvz::gtk {

class GtkPlatform {
public:
    GtkPlatform();

    platform::Platform platform() { return { m_files, m_application, m_shell, m_musicClaim, m_readAhead }; }

private:
    // First, so that its environment is set before any library starts a
    // thread, and last to go, with the private folder.
    ProcessWorkarounds m_workarounds;
    PosixFileSystem m_files;
    GtkApplication m_application;
    GioShell m_shell;
    SocketMusicClaim m_musicClaim;
    PosixReadAhead m_readAhead;
};

}
