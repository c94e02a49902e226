/*
 * The FolderLister that lists folders through the POSIX directory calls.
 */
#pragma once
// Folder listings through readdir.

#include "check/CheckPlatform.h"

namespace qvz::check {

class PosixFolderLister final : public FolderLister {
public:
    std::optional<std::vector<std::string>> list(const std::string& folder) override;
};

}
