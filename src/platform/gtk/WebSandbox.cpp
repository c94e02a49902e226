#include "platform/gtk/WebSandbox.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace qvz::gtk {

namespace {

// WebKitGTK runs these by the paths it was built with (Debian's, Fedora's
// and Arch's packages alike), never through PATH, and no variable moves them.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDBusProxy = "/usr/bin/xdg-dbus-proxy";
// With this set, WebKit leaves its sandbox off whatever it is asked.
constexpr const char* kWebKitOptOut = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
// A bwrap that takes longer than this is not waited for: the start-up pause
// is one second, and a sandbox this slow to start would slow every page.
constexpr auto kLongestRun = std::chrono::milliseconds(500);

// A seccomp program that allows everything: the probe asks only whether
// bwrap may install one, as it does WebKit's.
int allowEverythingFilter()
{
    int fd = memfd_create("qvz-seccomp", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    const sock_filter program[] = { BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW) };
    if (write(fd, program, sizeof program) != static_cast<ssize_t>(sizeof program) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// bwrap's own message is one line ("bwrap: No permissions to create new
// namespace, ..."); only its first line is kept.
std::string firstLine(std::string text)
{
    if (auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    constexpr std::string_view prefix = "bwrap: ";
    if (text.starts_with(prefix))
        text.erase(0, prefix.size());
    return text;
}

WebSandboxVerdict off(std::string reason)
{
    return { false, std::move(reason) };
}

}

WebSandboxProbe::WebSandboxProbe()
{
    start();
}

WebSandboxProbe::~WebSandboxProbe()
{
    if (m_child > 0) {
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
    if (m_messages >= 0)
        close(m_messages);
}

void WebSandboxProbe::start()
{
    if (const char* optOut = getenv(kWebKitOptOut); optOut && *optOut) {
        m_verdict = off(std::string(kWebKitOptOut) + " is set");
        m_done = true;
        return;
    }
    if (access(kBubblewrap, X_OK) != 0) {
        m_verdict = off(std::string(kBubblewrap) + " is missing (package bubblewrap)");
        m_done = true;
        return;
    }
    if (access(kDBusProxy, X_OK) != 0) {
        m_verdict = off(std::string(kDBusProxy) + " is missing (package xdg-dbus-proxy)");
        m_done = true;
        return;
    }

    int filter = allowEverythingFilter();
    int pipeEnds[2];
    if (filter < 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        m_verdict = off(std::string("cannot prepare the probe: ") + strerror(errno));
        m_done = true;
        if (filter >= 0)
            close(filter);
        return;
    }
    std::string filterNumber = std::to_string(filter);
    // The namespaces, mounts and filter WebKit gives its web process and its
    // D-Bus proxy, which it also runs inside bwrap; the proxy is the program
    // run, so both helpers are tried as WebKit will start them.
    const char* const arguments[] = { kBubblewrap, "--die-with-parent", "--unshare-pid", "--unshare-uts",
        "--unshare-net", "--unshare-ipc", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs",
        "/tmp", "--seccomp", filterNumber.c_str(), "--", kDBusProxy, "--version", nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    // Duplicating a descriptor onto itself clears its close-on-exec flag in
    // the child only, so no other child of the program inherits the filter.
    posix_spawn_file_actions_adddup2(&actions, filter, filter);
    int failed = posix_spawn(&m_child, kBubblewrap, &actions, nullptr, const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    close(filter);
    if (failed != 0) {
        m_child = -1;
        close(pipeEnds[0]);
        m_verdict = off(std::string("cannot start ") + kBubblewrap + ": " + strerror(failed));
        m_done = true;
        return;
    }
    m_messages = pipeEnds[0];
}

const WebSandboxVerdict& WebSandboxProbe::verdict()
{
    if (m_done)
        return m_verdict;
    m_done = true;
    // The pipe ends when bwrap and everything it started have gone.
    std::string messages;
    const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
    bool ended = false;
    while (!ended) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait { m_messages, POLLIN, 0 };
        int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[512];
        ssize_t got = read(m_messages, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ended = true;
        else if (messages.size() < 4096)
            messages.append(buffer, static_cast<size_t>(got));
    }
    close(m_messages);
    m_messages = -1;

    pid_t child = m_child;
    m_child = -1;
    if (!ended)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) {
        m_verdict = off("bwrap did not finish within " + std::to_string(kLongestRun.count()) + " ms");
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        m_verdict = { true, {} };
    } else if (!messages.empty()) {
        m_verdict = off("bwrap fails here: " + firstLine(messages));
    } else if (WIFSIGNALED(status)) {
        m_verdict = off("bwrap was ended by signal " + std::to_string(WTERMSIG(status)));
    } else {
        m_verdict = off("bwrap ended with status " + std::to_string(WEXITSTATUS(status)));
    }
    return m_verdict;
}

std::string describeWebSandbox(const WebSandboxVerdict& verdict)
{
    return verdict.usable ? "on" : "off: " + verdict.reason;
}

}
