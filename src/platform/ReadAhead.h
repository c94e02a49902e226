#pragma once
// Files read ahead of their use, so that the reads that need them later come
// from memory (the system's page cache) rather than from the medium.
//
// From a disc every read that does not go on where the drive's last read
// ended costs a seek, a tenth of a second; a reader that jumps about a file
// (a media framework reading its head, its tail, its head again, then its
// body) pays several. Read once from its start to its end, the file costs one
// seek, and the jumps then cost nothing.
//
// Implemented (gtk/PosixReadAhead): one thread of its own reads the files in
// the order asked, through the system's reads, and keeps nothing itself. Only
// regular files are read; a file that is missing or cannot be read is passed
// over silently: the read ahead only ever saves time, and the program's own
// read of the file reports what is wrong.

#include <cstdint>
#include <string>

namespace qvz::platform {

class ReadAhead {
public:
    virtual ~ReadAhead() = default;

    // Reads the file from its start, at most `maxBytes` of it, after every
    // read asked for before. Returns at once.
    virtual void readAhead(const std::string& path, uint64_t maxBytes) = 0;

    // Waits until every read asked for so far has ended, at most
    // `timeoutMilliseconds`; false when that time ran out first (the reads
    // then go on).
    virtual bool waitForReads(int timeoutMilliseconds) = 0;
};

}
