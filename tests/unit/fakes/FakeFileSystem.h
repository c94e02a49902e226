#pragma once
// A file system held in memory. Tests set the executable's path and the files
// beside it; the fake counts every read per path, so a test can check that a
// file is read again rather than remembered.

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qvz::testing {

class FakeFileSystem final : public platform::FileSystem {
public:
    void setExecutablePath(std::string path) { m_executablePath = std::move(path); }

    // Creates the file or replaces its contents.
    void setFile(const std::string& path, std::string contents) { m_files[path] = std::move(contents); }

    // A file that exists but cannot be read, as one without read permission.
    void setUnreadableFile(const std::string& path) { m_files[path] = std::nullopt; }

    void removeFile(const std::string& path) { m_files.erase(path); }

    // A file whose contents change with every read: the function gets the
    // read's number, counting from 1. It shows which read saw which value.
    void setFileByRead(const std::string& path, std::function<std::string(int)> contents)
    {
        m_files[path] = std::string();
        m_contentsByRead[path] = std::move(contents);
    }

    // How often readFile() or openFile() was asked for this path, whether or
    // not it existed.
    int readCount(const std::string& path) const
    {
        auto found = m_readCounts.find(path);
        return found == m_readCounts.end() ? 0 : found->second;
    }

    std::string executablePath() override { return m_executablePath; }

    // The file's contents, counted as a read.
    std::optional<std::string> readFile(const std::string& path)
    {
        int readNumber = ++m_readCounts[path];
        if (auto byRead = m_contentsByRead.find(path); byRead != m_contentsByRead.end())
            return byRead->second(readNumber);
        auto found = m_files.find(path);
        if (found == m_files.end())
            return std::nullopt;
        return found->second;
    }

    // A missing file gives the POSIX reason ENOENT does, an unreadable one EACCES's.
    // Opening counts as a read, and the file hands out its bytes in pieces of
    // at most kPieceSize, so readers that stop early are seen to.
    std::unique_ptr<platform::InputFile> openFile(const std::string& path, std::string& reason) override
    {
        auto contents = readFile(path);
        if (!contents) {
            reason = m_files.contains(path) ? "Permission denied" : "No such file or directory";
            return nullptr;
        }
        return std::make_unique<StringFile>(std::move(*contents), m_bytesHandedOut[path]);
    }

    // How many bytes the readers of openFile() took from this path, in all.
    size_t bytesHandedOut(const std::string& path) const
    {
        auto found = m_bytesHandedOut.find(path);
        return found == m_bytesHandedOut.end() ? 0 : found->second;
    }

    static constexpr size_t kPieceSize = 4096;

    bool fileExists(const std::string& path) override { return m_files.contains(path); }

    // Gives an existing file its execute bit, as chmod +x would.
    void setExecutable(const std::string& path) { m_executables.insert(path); }
    bool canExecute(const std::string& path) override { return fileExists(path) && m_executables.contains(path); }

    // Every file at or below `folder` lies on a medium mounted noexec.
    void setNoexecMedium(const std::string& folder) { m_noexecMedia.insert(folder); }
    bool allowsPrograms(const std::string& path) override
    {
        return std::none_of(m_noexecMedia.begin(), m_noexecMedia.end(),
            [&](const std::string& folder) { return path.starts_with(folder); });
    }

    // From now on `path` names the same file as `file` (through a link to a
    // folder, say); identity() tells so. The fake keeps both as files of
    // their own otherwise.
    void setSameFile(const std::string& path, const std::string& file) { m_sameFiles[path] = file; }
    // The file a path names: the same text for every path to one file.
    std::string identity(const std::string& path) const
    {
        auto found = m_sameFiles.find(path);
        return found == m_sameFiles.end() ? path : found->second;
    }

    // A folder that can be listed but holds nothing, or one that cannot be
    // listed at all (as one without read permission). Folders that hold
    // files exist without being made.
    void setEmptyFolder(const std::string& path) { m_emptyFolders.insert(path); }
    void setUnlistableFolder(const std::string& path) { m_unlistableFolders.insert(path); }

    // The system lists a folder in no particular order; from now on the fake
    // lists it backwards, so a reader that needs an order is seen to sort.
    void listInReverse() { m_listInReverse = true; }

    // The folders are those on the way to each file. Relative paths start
    // from "/menu"; "." and ".." are taken as the system takes them.
    std::optional<std::vector<std::string>> listFolder(const std::string& path) override
    {
        std::vector<std::string> segments;
        std::string absolute = path.starts_with('/') ? path : "/menu/" + path;
        for (size_t start = 1; start <= absolute.size();) {
            size_t end = std::min(absolute.find('/', start), absolute.size());
            std::string segment = absolute.substr(start, end - start);
            if (segment == ".." && !segments.empty())
                segments.pop_back();
            else if (!segment.empty() && segment != "." && segment != "..")
                segments.push_back(segment);
            start = end + 1;
        }
        std::string folder;
        for (const std::string& segment : segments)
            folder += "/" + segment;
        if (folder.empty())
            folder = "/";
        if (m_unlistableFolders.contains(folder))
            return std::nullopt;
        std::string prefix = folder == "/" ? "/" : folder + "/";
        std::set<std::string> names;
        auto addBelow = [&](const std::string& inside) {
            if (inside.size() > prefix.size() && inside.starts_with(prefix))
                names.insert(inside.substr(prefix.size(), inside.find('/', prefix.size()) - prefix.size()));
        };
        for (const auto& [file, contents] : m_files)
            addBelow(file);
        for (const std::string& empty : m_emptyFolders)
            addBelow(empty);
        if (names.empty() && !m_emptyFolders.contains(folder))
            return std::nullopt;
        if (m_listInReverse)
            return std::vector<std::string>(names.rbegin(), names.rend());
        return std::vector<std::string>(names.begin(), names.end());
    }

private:
    class StringFile final : public platform::InputFile {
    public:
        StringFile(std::string contents, size_t& handedOut)
            : m_contents(std::move(contents))
            , m_handedOut(handedOut)
        {
        }
        std::optional<size_t> read(char* buffer, size_t size) override
        {
            size_t count = std::min({ size, kPieceSize, m_contents.size() - m_position });
            std::memcpy(buffer, m_contents.data() + m_position, count);
            m_position += count;
            m_handedOut += count;
            return count;
        }
        bool seek(uint64_t offset) override
        {
            m_position = std::min<uint64_t>(offset, m_contents.size());
            return true;
        }

    private:
        std::string m_contents;
        size_t m_position = 0;
        size_t& m_handedOut;
    };

    std::string m_executablePath = "/menu/qvzmenu";
    // Nothing stored for a path means the file exists but is unreadable.
    std::map<std::string, std::optional<std::string>> m_files;
    std::map<std::string, int> m_readCounts;
    std::map<std::string, size_t> m_bytesHandedOut;
    std::map<std::string, std::function<std::string(int)>> m_contentsByRead;
    std::set<std::string> m_executables;
    std::set<std::string> m_emptyFolders;
    std::set<std::string> m_unlistableFolders;
    std::set<std::string> m_noexecMedia;
    std::map<std::string, std::string> m_sameFiles;
    bool m_listInReverse = false;
};

}
