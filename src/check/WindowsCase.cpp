/*
 * Rebuilds an absolute path one component at a time, listing each folder reached so far and taking
 * the entry whose name matches the next component. Each appended name comes from a real listing,
 * so later lookups use the real spelling. A result is given only when some component had to change
 * case.
 */
#include "check/WindowsCase.h"

#include "settings/SettingsText.h"

namespace qvz::check {

std::optional<std::string> resolveWindowsCase(FolderLister& folders, const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::string resolved = "/";
    bool changed = false;
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        start = end + 1;
        // Empty components, from "//" or a trailing slash, are skipped.
        if (component.empty())
            continue;
        std::optional<std::vector<std::string>> names = folders.list(resolved);
        if (!names)
            return std::nullopt;
        std::optional<std::string> exact;
        std::optional<std::string> other;
        int others = 0;
        for (const std::string& name : *names) {
            if (name == component)
                exact = name;
            else if (settings::equalsIgnoringAsciiCase(name, component)) {
                other = name;
                ++others;
            }
        }
        // The exact name always wins; otherwise only a single candidate is
        // taken.
        if (exact) {
            resolved += *exact;
        } else if (others == 1) {
            resolved += *other;
            // For example, "/Setup.EXE" beside a single "SETUP.EXE" becomes "/SETUP.EXE".
            changed = true;
        } else {
            return std::nullopt;
        }
        if (end < path.size())
            resolved += '/';
    }
    if (!changed)
        return std::nullopt;
    return resolved;
}

}
