#include "platform/gtk/ExecutableInMemory.h"

#include "platform/gtk/ProcessMaps.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qvz::gtk {

namespace {

const char kMediumGone[] = "qvzmenu: the medium the program runs from was removed\n";

// What the handler calls, looked up in the C library beforehand: a call
// through the executable's own PLT would read one more page of it, which may
// be the very page that can no longer be read. The handler, this table and
// the message are each locked on their own page.
struct HandlerCalls {
    ssize_t (*write)(int, const void*, size_t) = nullptr;
    void (*exit)(int) = nullptr;
    int (*pause)() = nullptr;
    std::atomic_flag ending = ATOMIC_FLAG_INIT;
};
HandlerCalls handlerCalls;

// Only what is safe in a signal handler: one write, then _exit with the status
// main() returns for any other error. Returning would run the faulting
// instruction again.
void endOnBusError(int)
{
    // Threads that fault after the first wait for its _exit, so the line is
    // written once.
    if (handlerCalls.ending.test_and_set()) {
        for (;;)
            handlerCalls.pause();
    }
    ssize_t written = handlerCalls.write(STDERR_FILENO, kMediumGone, sizeof kMediumGone - 1);
    (void)written;
    handlerCalls.exit(1);
}

// mlock() takes whole pages: those holding [address, address + size).
void lockBytes(const void* address, std::size_t size)
{
    auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto start = reinterpret_cast<std::uintptr_t>(address) & ~(pageSize - 1);
    mlock(reinterpret_cast<void*>(start), reinterpret_cast<std::uintptr_t>(address) + size - start);
}

// The handler's code is a few dozen bytes; this covers it should it cross a
// page boundary.
constexpr std::size_t kHandlerCodeBound = 256;

}

void keepExecutableInMemory()
{
    // The handler and what it uses are locked on their own first: a few
    // pages that fit under any lock limit, so the handler itself can still
    // run when the rest could not be locked.
    handlerCalls.write = reinterpret_cast<decltype(handlerCalls.write)>(dlsym(RTLD_DEFAULT, "write"));
    handlerCalls.exit = reinterpret_cast<decltype(handlerCalls.exit)>(dlsym(RTLD_DEFAULT, "_exit"));
    handlerCalls.pause = reinterpret_cast<decltype(handlerCalls.pause)>(dlsym(RTLD_DEFAULT, "pause"));
    if (!handlerCalls.write || !handlerCalls.exit || !handlerCalls.pause)
        return;
    lockBytes(reinterpret_cast<const void*>(&endOnBusError), kHandlerCodeBound);
    lockBytes(kMediumGone, sizeof kMediumGone);
    lockBytes(&handlerCalls, sizeof handlerCalls);
    struct sigaction action {};
    action.sa_handler = endOnBusError;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);

    std::vector<Mapping> mappings = processMappings();
    auto here = reinterpret_cast<std::uintptr_t>(&keepExecutableInMemory);
    const Mapping* code = nullptr;
    for (const Mapping& mapping : mappings) {
        if (mapping.holds(here))
            code = &mapping;
    }
    if (!code || code->inode == 0)
        return;
    // Locking reads every page of the mapping in now, while the medium is
    // there, and keeps it: the kernel neither drops a locked page nor reads
    // it again. The writable data mapping gets its private copy at once.
    // About 1 MB for the whole executable; the debug sections are not mapped.
    for (const Mapping& mapping : mappings) {
        if (mapping.sameFile(*code) && mapping.readable)
            mlock(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start);
    }
}

}
