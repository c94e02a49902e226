/*
 * Lists the names in one folder through opendir and readdir, leaving out "." and "..", and gives
 * nothing when the folder cannot be opened.
 */
#include "check/PosixFolderLister.h"

#include <dirent.h>

#include <memory>

namespace qvz::check {

std::optional<std::vector<std::string>> PosixFolderLister::list(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
    if (!directory)
        return std::nullopt;
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    return names;
}

}
