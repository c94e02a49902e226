#pragma once
// The process's memory map, as /proc/self/maps lists it: which file each
// mapping comes from, by device and inode (which name the file exactly) and by
// name (which /proc writes with a newline escaped as "\012"; undone here).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvz::gtk {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readable = false;
    dev_t device = 0;
    // 0 for a mapping of no file.
    ino_t inode = 0;
    // Empty when no file is named ("[heap]" and the like are left out too).
    std::string path;

    bool holds(std::uintptr_t address) const { return start <= address && address < end; }
    bool sameFile(const Mapping& other) const { return inode != 0 && device == other.device && inode == other.inode; }
};

// Every mapping of the process; empty when the map cannot be read.
std::vector<Mapping> processMappings();

}
