#pragma once
// Access to the files beside the executable.
//
// Implemented (gtk/PosixFileSystem): the executable's path from /proc/self/exe,
// whole-file and bounded reads, existence checks. Nothing is ever written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qvz::platform {

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Full path of the running executable, as the kernel reports it.
    virtual std::string executablePath() = 0;

    // The file's bytes, or nothing when it is missing, a folder or unreadable.
    virtual std::optional<std::string> readFile(const std::string& path) = 0;

    // The file's bytes as readFile() gives them; when there are none, `reason`
    // receives the system's explanation ("No such file or directory").
    virtual std::optional<std::string> readFileWithReason(const std::string& path, std::string& reason) = 0;

    // At most maxBytes of the file from offset on (fewer at its end), without
    // reading the rest; nothing when it is missing, not a regular file or
    // unreadable.
    virtual std::optional<std::string> readRange(const std::string& path, uint64_t offset, size_t maxBytes) = 0;

    // True when a regular file (or a link to one) exists at the path.
    virtual bool fileExists(const std::string& path) = 0;
};

}
