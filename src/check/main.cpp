#include "check/MenuCheck.h"
#include "platform/gtk/GioDesktopInfo.h"
#include "platform/gtk/GstMusicProbe.h"
#include "platform/gtk/PosixFileSystem.h"
#include "platform/gtk/WebSandbox.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The launcher's file access, answering for a menu folder given on the
// command line rather than for the folder of the running executable.
class MenuFolderFiles final : public qvz::platform::FileSystem {
public:
    explicit MenuFolderFiles(std::string folder)
        : m_folder(std::move(folder))
    {
    }
    std::string executablePath() override { return m_folder + "/qvzmenu"; }
    std::unique_ptr<qvz::platform::InputFile> openFile(const std::string& path, std::string& reason) override
    {
        return m_files.openFile(path, reason);
    }
    bool fileExists(const std::string& path) override { return m_files.fileExists(path); }
    bool canExecute(const std::string& path) override { return m_files.canExecute(path); }
    std::optional<std::vector<std::string>> listFolder(const std::string& path) override
    {
        return m_files.listFolder(path);
    }
    bool allowsPrograms(const std::string& path) override { return m_files.allowsPrograms(path); }

private:
    std::string m_folder;
    qvz::gtk::PosixFileSystem m_files;
};

// A file is its device and inode, whatever path leads to it; a path that
// cannot be looked up stands for itself.
std::string fileIdentity(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return path;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

constexpr const char* kUsage = "usage: qvzmenu-check [--json] [FOLDER]\n";

}

int main(int argc, char** argv)
{
    bool json = false;
    const char* folder = ".";
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--json") {
            json = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument.starts_with("-") || folder != std::string_view(".")) {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            folder = argv[i];
        }
    }
    char resolved[PATH_MAX];
    if (!realpath(folder, resolved)) {
        std::fprintf(stderr, "qvzmenu-check: %s: no such folder\n", folder);
        return 2;
    }
    std::string path = resolved;
    if (path == "/")
        path.clear();
    MenuFolderFiles files(path);
    qvz::gtk::GioDesktopInfo desktop;
    qvz::gtk::GstMusicProbe music;
    qvz::check::Report report = qvz::check::checkMenu(files, &desktop, &music, fileIdentity, qvz::check::MediaTraps::Checked);
    std::string text = json ? qvz::check::formatJson(report) : qvz::check::formatText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Not the menu's doing, so not in the report: whether the launcher would
    // show the pages in the web engine's sandbox on this computer.
    if (!json) {
        qvz::gtk::WebSandboxProbe sandbox;
        std::printf("Web sandbox on this computer: %s\n", qvz::gtk::describeWebSandbox(sandbox.verdict()).c_str());
    }
    return qvz::check::exitStatus(report);
}
