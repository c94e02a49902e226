/*
 * Holds the music claim by binding an abstract Unix socket named after the menu folder's device
 * and inode. The first launcher's bind succeeds, and a later one gets EADDRINUSE and so learns
 * that the claim is held. Closing the socket, in release() or the destructor, frees the name.
 */
#include "platform/gtk/SocketMusicClaim.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qvz::gtk {

SocketMusicClaim::~SocketMusicClaim()
{
    release();
}

std::string SocketMusicClaim::nameFor(const std::string& menuFolder)
{
    struct stat status {};
    if (::stat(menuFolder.c_str(), &status) != 0)
        return {};
    char name[96];
    std::snprintf(name, sizeof name, "qvzmenu-music/%u/%llx:%llx", static_cast<unsigned>(::getuid()),
        static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino));
    return name;
}

bool SocketMusicClaim::take(const std::string& menuFolder)
{
    if (m_socket >= 0)
        return true;
    std::string name = nameFor(menuFolder);
    // Any failure other than a taken name counts as a held claim, so only EADDRINUSE makes take()
    // return false.
    if (name.empty())
        return true;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    // An abstract name: a zero byte first, and the length says where it ends.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // No terminator is counted: a 20-byte name gives the path offset plus 21.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        m_socket = fd;
        return true;
    }
    int error = errno;
    ::close(fd);
    return error != EADDRINUSE;
}

void SocketMusicClaim::release()
{
    if (m_socket < 0)
        return;
    ::close(m_socket);
    m_socket = -1;
}

}
