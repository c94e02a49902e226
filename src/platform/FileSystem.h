#pragma once
// Access to the files beside the executable.
//
// Implemented (gtk/PosixFileSystem): the executable's path from /proc/self/exe,
// files opened for reading a piece at a time, existence and permission
// checks, folder listings, whether a medium allows programs to run. Only regular files are ever read: folders, FIFOs
// and devices are refused at once, without waiting on them. Nothing is ever
// written.

#include "platform/AsciiText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // The names of the entries in a folder (without "." and ".."), in no
    // particular order; nothing when the path is not a folder or cannot be
    // listed.
    virtual std::optional<std::vector<std::string>> listFolder(const std::string& path) = 0;

    // False when the path lies on a medium mounted so that no program on it
    // may run ("noexec"); true otherwise, also when that cannot be told.
    virtual bool allowsPrograms(const std::string& path) = 0;
};

// Menus are mostly written on Windows, where "Setup.EXE" opens the file
// SETUP.EXE. This gives the path as spelled when an entry exists there;
// otherwise the path whose every component is the one entry of its folder
// that matches without regard to ASCII letter case; otherwise nothing. A
// component spelled exactly as an entry keeps that entry, even when others
// differ from it only in case; two entries that both match only without
// regard to case are ambiguous and give nothing, as does a folder on the way
// that cannot be listed. Other letters (non-ASCII) must match exactly, because
// folding them depends on an encoding the path does not carry.
inline std::optional<std::string> resolveWindowsCase(FileSystem& files, const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    if (files.fileExists(path) || files.listFolder(path))
        return path;
    std::string resolved = path.front() == '/' ? "/" : "";
    size_t start = resolved.size();
    while (start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        std::string component = path.substr(start, end - start);
        if (!component.empty() && component != "." && component != "..") {
            std::optional<std::vector<std::string>> entries = files.listFolder(resolved.empty() ? "." : resolved);
            if (!entries)
                return std::nullopt;
            if (std::find(entries->begin(), entries->end(), component) == entries->end()) {
                std::optional<std::string> match;
                for (const std::string& entry : *entries) {
                    if (!equalsIgnoringAsciiCase(entry, component))
                        continue;
                    if (match)
                        return std::nullopt;
                    match = entry;
                }
                if (!match)
                    return std::nullopt;
                component = *match;
            }
        }
        resolved += component;
        if (end < path.size())
            resolved += '/';
        start = end + 1;
    }
    return resolved;
}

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
