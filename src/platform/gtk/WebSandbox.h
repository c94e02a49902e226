#pragma once
// Whether WebKitGTK can run its web processes in its bubblewrap sandbox here.
//
// WebKitGTK 4.1 leaves the sandbox off unless asked, and once asked it does
// not fall back: where bwrap cannot make the namespaces it wants (a kernel or
// security module that refuses user namespaces, some containers and
// emulators) or a helper is missing, it aborts the whole program. So the
// sandbox is asked for only after the probe below has run bwrap here the way
// WebKit will: the helpers at the paths WebKit was built with, and bwrap
// with the namespaces, mounts and seccomp filter WebKit asks for.
//
// The probe starts bwrap without waiting for it, so the program can do other
// start-up work meanwhile; a run takes some tens of milliseconds here (see
// bench/sandbox_bench.py). It never shows or raises anything: a probe that
// fails says why, and the program runs without the sandbox as before.
//
// Not covered: Flatpak (WebKit then uses flatpak-spawn, and the probe sees
// no bwrap and leaves the sandbox off).

#include <sys/types.h>

#include <string>

namespace qvz::gtk {

struct WebSandboxVerdict {
    bool usable = false;
    // Why the sandbox stays off; empty when usable.
    std::string reason;
};

class WebSandboxProbe {
public:
    // Starts the probe's run of bwrap, where there is one to run.
    WebSandboxProbe();
    ~WebSandboxProbe();
    WebSandboxProbe(const WebSandboxProbe&) = delete;
    WebSandboxProbe& operator=(const WebSandboxProbe&) = delete;

    // Waits for the run (at most a short time: a bwrap that hangs counts as
    // failed) and says whether WebKit's sandbox can be turned on. The answer
    // is kept; later calls return it at once.
    const WebSandboxVerdict& verdict();

private:
    void start();

    pid_t m_child = -1;
    int m_messages = -1; // bwrap's stderr, read after it ends
    bool m_done = false;
    WebSandboxVerdict m_verdict;
};

// One line for people: "on", or "off: " and why.
std::string describeWebSandbox(const WebSandboxVerdict& verdict);

}
