#pragma once
// Access to the files beside the executable.
//
// Implemented (gtk/PosixFileSystem): the executable's path from /proc/self/exe,
// files opened for reading a piece at a time, existence and permission
// checks. Only regular files are ever read: folders, FIFOs and devices are
// refused at once, without waiting on them. Nothing is ever written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qvz::platform {

// A file opened for reading from its start. Closed when destroyed.
class InputFile {
public:
    virtual ~InputFile() = default;

    // Reads up to `size` bytes into `buffer`: the count read, 0 at the end of
    // the file, nothing on a read error.
    virtual std::optional<size_t> read(char* buffer, size_t size) = 0;

    // Moves to `offset` bytes from the start; false when the file cannot.
    virtual bool seek(uint64_t offset) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Full path of the running executable, as the kernel reports it.
    virtual std::string executablePath() = 0;

    // The file opened for reading, or nothing when it is missing, unreadable
    // or not a regular file; `reason` then receives the explanation ("No such
    // file or directory", "Is a directory", "Not a regular file").
    virtual std::unique_ptr<InputFile> openFile(const std::string& path, std::string& reason) = 0;

    // True when a regular file (or a link to one) exists at the path.
    virtual bool fileExists(const std::string& path) = 0;

    // True when the path is a regular file (or a link to one) that this
    // process may execute: its execute bit is set for us.
    virtual bool canExecute(const std::string& path) = 0;
};

// At most `maxBytes` bytes of a file from `offset` on (fewer at its end),
// without reading the rest; nothing when openFile() gives nothing or a read
// fails.
inline std::optional<std::string> readFileRange(FileSystem& fileSystem, const std::string& path, uint64_t offset,
    size_t maxBytes)
{
    std::string reason;
    std::unique_ptr<InputFile> file = fileSystem.openFile(path, reason);
    if (!file || (offset > 0 && !file->seek(offset)))
        return std::nullopt;
    std::string bytes;
    char chunk[65536];
    while (bytes.size() < maxBytes) {
        std::optional<size_t> count = file->read(chunk, std::min(sizeof chunk, maxBytes - bytes.size()));
        if (!count)
            return std::nullopt;
        if (*count == 0)
            break;
        bytes.append(chunk, *count);
    }
    return bytes;
}

// At most the first `maxBytes` bytes of a file.
inline std::optional<std::string> readFileHead(FileSystem& fileSystem, const std::string& path, size_t maxBytes)
{
    return readFileRange(fileSystem, path, 0, maxBytes);
}

}
