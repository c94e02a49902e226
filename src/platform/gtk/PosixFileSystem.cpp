#include "platform/gtk/PosixFileSystem.h"

#include "platform/gtk/ProcessMaps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace qvz::gtk {

namespace {

std::string readLink(const char* path)
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink(path, buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

}

std::string PosixFileSystem::executablePath()
{
    // /proc/self/exe keeps every byte of the name, a newline among them.
    std::string path = readLink("/proc/self/exe");
    // Started through the dynamic loader ("ld-linux-x86-64.so.2 qvzmenu", as a
    // stick mounted without execute bits needs), /proc/self/exe names the
    // loader; the program file is then the one our code was mapped from,
    // recognised by its device and inode. A program file deleted or replaced
    // since the start is still the file /proc/self/exe leads to.
    auto here = reinterpret_cast<uintptr_t>(&readLink);
    const Mapping* mapped = nullptr;
    std::vector<Mapping> mappings = processMappings();
    for (const Mapping& mapping : mappings) {
        if (mapping.holds(here) && !mapping.path.empty())
            mapped = &mapping;
    }
    struct stat program {};
    if (!mapped || (stat("/proc/self/exe", &program) == 0 && program.st_dev == mapped->device && program.st_ino == mapped->inode))
        return path;
    return mapped->path;
}

namespace {

// A regular file opened by openFile(); the descriptor is ours.
class PosixInputFile final : public platform::InputFile {
public:
    explicit PosixInputFile(int fd)
        : m_fd(fd)
    {
    }
    ~PosixInputFile() override { close(m_fd); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::optional<size_t> read(char* buffer, size_t size) override
    {
        for (;;) {
            ssize_t count = ::read(m_fd, buffer, size);
            if (count >= 0)
                return static_cast<size_t>(count);
            if (errno != EINTR)
                return std::nullopt;
        }
    }

    bool seek(uint64_t offset) override
    {
        return lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
    }

private:
    int m_fd;
};

constexpr const char* kNotRegularFile = "Not a regular file";

std::string reasonForKind(mode_t mode)
{
    return S_ISDIR(mode) ? std::strerror(EISDIR) : kNotRegularFile;
}

}

std::unique_ptr<platform::InputFile> PosixFileSystem::openFile(const std::string& path, std::string& reason)
{
    // The kind is checked before opening, because opening a device can act on
    // it (a tape rewinds, a modem line rises), and again on the descriptor,
    // because the name may have changed in between. O_NONBLOCK keeps the open
    // of a FIFO from waiting for a writer; on a regular file it changes nothing.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = reasonForKind(info.st_mode);
        return nullptr;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = reasonForKind(info.st_mode);
        close(fd);
        return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd);
}

bool PosixFileSystem::fileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixFileSystem::canExecute(const std::string& path)
{
    return fileExists(path) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::vector<std::string>> PosixFileSystem::listFolder(const std::string& path)
{
    DIR* folder = opendir(path.c_str());
    if (!folder)
        return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(folder);
    return names;
}

bool PosixFileSystem::allowsPrograms(const std::string& path)
{
    struct statvfs medium {};
    return statvfs(path.c_str(), &medium) != 0 || (medium.f_flag & ST_NOEXEC) == 0;
}

}
