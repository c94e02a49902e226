/*
 * Implements the platform FileSystem with stat, open, readdir and statvfs; openFile checks that
 * the path is a regular file both by name and on the opened descriptor, and executablePath turns
 * to the mapping that holds this code when /proc/self/exe names a different file.
 */
#pragma once
// Files through POSIX calls; the executable's path from /proc/self/exe.

#include "platform/FileSystem.h"

namespace qvz::gtk {

class PosixFileSystem final : public platform::FileSystem {
public:
    std::string executablePath() override;
    std::unique_ptr<platform::InputFile> openFile(const std::string& path, std::string& reason) override;
    bool fileExists(const std::string& path) override;
    bool canExecute(const std::string& path) override;
    std::optional<std::vector<std::string>> listFolder(const std::string& path) override;
    bool allowsPrograms(const std::string& path) override;
};

}
