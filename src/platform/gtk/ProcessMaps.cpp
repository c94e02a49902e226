/*
 * Reads /proc/self/maps line by line into Mapping records: the address range, whether the mapping
 * is readable, the device built from major:minor, the inode, and the unescaped file path. Lines
 * that do not parse are skipped, and mappings with no absolute path keep an empty path.
 */
#include "platform/gtk/ProcessMaps.h"

#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qvz::gtk {

namespace {

// /proc/self/maps writes a newline in a name as "\012" and nothing else
// escaped, so that is all there is to undo.
std::string unescapeMapsPath(std::string_view path)
{
    constexpr std::string_view kNewline = "\\012";
    std::string result;
    // Each pass appends the text before the next "\012" and a real newline, then drops past the
    // escape; for example, "a\012b" becomes "a", a newline, then "b".
    for (size_t at; (at = path.find(kNewline)) != std::string_view::npos; path.remove_prefix(at + kNewline.size())) {
        result.append(path.substr(0, at));
        result += '\n';
    }
    result.append(path);
    return result;
}

}

std::vector<Mapping> processMappings()
{
    std::vector<Mapping> mappings;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return mappings;
    char* line = nullptr;
    size_t capacity = 0;
    // "start-end perms offset major:minor inode path"
    while (getline(&line, &capacity, maps) > 0) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[8] = {};
        unsigned int major = 0;
        unsigned int minor = 0;
        unsigned long long inode = 0;
        int pathOffset = 0;
        // %n stores where the path begins, after the spaces that pad it, and does not count toward
        // the result; fewer than six fields marks a line that does not parse.
        if (std::sscanf(line, "%lx-%lx %7s %*s %x:%x %llu %n", &start, &end, permissions, &major, &minor, &inode,
                &pathOffset)
            < 6)
            continue;
        Mapping mapping { start, end, permissions[0] == 'r', makedev(major, minor), static_cast<ino_t>(inode), {} };
        if (pathOffset > 0) {
            std::string path(line + pathOffset);
            while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
                path.pop_back();
            if (!path.empty() && path.front() == '/')
                mapping.path = unescapeMapsPath(path);
        }
        mappings.push_back(std::move(mapping));
    }
    std::free(line);
    std::fclose(maps);
    return mappings;
}

}
