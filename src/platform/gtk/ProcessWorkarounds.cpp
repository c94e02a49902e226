#include "platform/gtk/ProcessWorkarounds.h"

#include "platform/gtk/GLibPtr.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qvz::gtk {

namespace {

constexpr const char* kFolderPrefix = "qvzmenu-";

// The variables changed in this process, with their values at start (none
// when unset). Written once by the constructor, before any thread starts.
std::vector<std::pair<std::string, std::optional<std::string>>> changedVariables;

// The folder the signal handlers remove.
std::string privateFolder;

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void setVariable(const char* name, const std::string& value)
{
    changedVariables.emplace_back(name, variable(name));
    g_setenv(name, value.c_str(), TRUE);
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return !path.empty() && path.front() == '/' && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
        && access(path.c_str(), W_OK | X_OK) == 0;
}

// Only files are ever put in the folder (the registry, its temporary copy
// while GStreamer writes it, the cookie).
void removeFolder(const std::string& path)
{
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                g_unlink((path + "/" + name).c_str());
        }
        closedir(folder);
    }
    g_rmdir(path.c_str());
}

// Folders left by earlier runs that were killed: "qvzmenu-<pid>-XXXXXX" of
// ours whose process is gone.
void removeAbandonedFolders(const std::string& base)
{
    DIR* folder = opendir(base.c_str());
    if (!folder)
        return;
    std::vector<std::string> abandoned;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (!name.starts_with(kFolderPrefix))
            continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + std::char_traits<char>::length(kFolderPrefix), &end, 10);
        if (pid <= 0 || *end != '-')
            continue;
        std::string path = base + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            abandoned.push_back(path);
    }
    closedir(folder);
    for (const auto& path : abandoned)
        removeFolder(path);
}

std::string makePrivateFolder()
{
    std::string base;
    if (auto runtime = variable("XDG_RUNTIME_DIR"); runtime && isFolder(*runtime))
        base = *runtime;
    else if (isFolder("/dev/shm"))
        base = "/dev/shm";
    else
        return {};
    removeAbandonedFolders(base);
    std::string pattern = base + "/" + kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    // Made with mode 0700, under a name nobody could have taken before.
    if (!g_mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// GStreamer keeps a cache of what its plugins hold (about 1 MB), and rebuilds
// it in a third of a second when it is missing. The user's own cache, when
// there is one, is copied so that the copy starts up to date; GStreamer
// updates the copy alone.
void prepareGStreamerRegistry(const std::string& registry)
{
    struct utsname machine {};
    if (uname(&machine) != 0)
        return;
    std::string cached = std::string(g_get_user_cache_dir()) + "/gstreamer-1.0/registry." + machine.machine + ".bin";
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(cached.c_str(), &contents, &length, nullptr))
        return;
    GCharPtr owned(contents);
    g_file_set_contents_full(registry.c_str(), contents, static_cast<gssize>(length), G_FILE_SET_CONTENTS_NONE, 0600,
        nullptr);
}

// libpulse reads its cookie from the home folder and creates one there when
// there is none. An existing cookie is the user's and is only read.
bool pulseCookieExists()
{
    std::string config = std::string(g_get_user_config_dir()) + "/pulse/cookie";
    std::string legacy = std::string(g_get_home_dir()) + "/.pulse-cookie";
    return g_file_test(config.c_str(), G_FILE_TEST_EXISTS) || g_file_test(legacy.c_str(), G_FILE_TEST_EXISTS);
}

// The session bus that systemd's user manager puts in the runtime folder.
bool hasRuntimeBus()
{
    auto runtime = variable("XDG_RUNTIME_DIR");
    struct stat info {};
    return runtime && stat((*runtime + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The user's own ranks, with JACK's sink ranked so low that no automatic
// sink tries it; a later entry wins, so the user's ranks go first.
std::string withJackUnranked(const std::optional<std::string>& ranks)
{
    constexpr const char* kJackUnranked = "jackaudiosink:NONE";
    return ranks && !ranks->empty() ? *ranks + "," + kJackUnranked : kJackUnranked;
}

// WebKit's side in this process starts EGL as the web view is made, though it
// never paints with the GPU here, and EGL loads Mesa's software renderer with
// LLVM: about 25 MB of the process for nothing. libglvnd reads its list of
// drivers once per process, at the first EGL call; making that call now with
// the list pointed nowhere leaves this process without a driver. WebKit's web
// process, which does draw through EGL, is started later and finds the
// variable as it was.
void startEglWithoutDrivers()
{
    constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (!egl)
        return;
    using QueryString = const char* (*)(void*, int);
    auto queryString = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
    if (!queryString)
        return;
    auto vendorFiles = variable(kVendorFiles);
    g_setenv(kVendorFiles, "/dev/null", TRUE);
    constexpr int kEglExtensions = 0x3055;
    queryString(nullptr, kEglExtensions);
    if (vendorFiles)
        g_setenv(kVendorFiles, vendorFiles->c_str(), TRUE);
    else
        g_unsetenv(kVendorFiles);
}

// SIGTERM, SIGINT and SIGHUP must end the program at once, also while a
// start-up step holds the main loop (a long reveal, a slow decode), so they
// are not left to it. The handler only writes the signal's number to a pipe,
// which is safe in a handler; a thread of ours that waits on the pipe
// removes the private folder (not safe in a handler: it lists the folder)
// and ends the program as the signal would have without the handler.
int signalPipe[2] = { -1, -1 };

void noteTerminatingSignal(int number)
{
    int savedErrno = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    ssize_t written = write(signalPipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

void endOnTerminatingSignal()
{
    unsigned char byte = 0;
    while (read(signalPipe[0], &byte, 1) != 1) {
        if (errno != EINTR)
            return;
    }
    if (!privateFolder.empty())
        removeFolder(privateFolder);
    int number = byte;
    // The default action ends the whole process, whichever thread it is
    // raised in; the signal is unblocked here so that it is delivered now.
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}

void endOnTerminatingSignals()
{
    if (pipe2(signalPipe, O_CLOEXEC) != 0)
        return;
    // The thread must not take the signals itself: it would then be the one
    // interrupted, with no effect but a byte in its own pipe. It is made
    // with them blocked and keeps them so; the program's thread goes on as
    // before.
    sigset_t terminating;
    sigemptyset(&terminating);
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        sigaddset(&terminating, number);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &terminating, &previous);
    std::thread(endOnTerminatingSignal).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    struct sigaction action {};
    action.sa_handler = noteTerminatingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        sigaction(number, &action, nullptr);
}

}

ProcessWorkarounds::ProcessWorkarounds()
    : m_folder(makePrivateFolder())
{
    // Mesa keeps a shader cache in the home folder, and WebKit's web process
    // starts Mesa even when it paints without the GPU. The helpers inherit
    // this from the program's environment.
    if (!variable("MESA_SHADER_CACHE_DISABLE"))
        setVariable("MESA_SHADER_CACHE_DISABLE", "true");
    // JavaScriptCore's JIT stays on. Without it (JSC_useJIT=0) JavaScriptCore
    // also puts the allocator of this process and of the web process in its
    // small-memory mode, whose scavenger threads then run all the while a
    // page animates: about 3 % of a core more for the process tree on a spinning
    // box (bench/animation_bench.py), for about 2 MB less on a still page.
    // GDK probes GLX for its visuals when the display opens, which loads Mesa
    // too; no widget of the program or of WebKit's drawing uses GDK's GL.
    if (!variable("GDK_GL"))
        setVariable("GDK_GL", "disable");
    startEglWithoutDrivers();
    // Without a session bus, libdbus and GDBus start one of their own through
    // dbus-launch ("autolaunch"), which writes ~/.dbus/session-bus/ and leaves
    // its daemons running after the program ends; WebKit's helpers would
    // start theirs too. No address at all means no bus, so "disabled:" keeps
    // every library of this process and its helpers from starting one. A
    // bus at $XDG_RUNTIME_DIR/bus, which both libraries find without the
    // variable, is a real one and is left alone. Without a bus there is no
    // accessibility bus either, and GIO answers with its "no bus" errors.
    if (!variable("DBUS_SESSION_BUS_ADDRESS") && !hasRuntimeBus())
        setVariable("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // GStreamer's automatic audio sink tries JACK after PulseAudio, and a
    // JACK client that finds no server leaves its files in
    // /dev/shm/jack_db-<uid>/. A desktop's music goes through PulseAudio or
    // PipeWire's PulseAudio service; JACK is never chosen for us.
    setVariable("GST_PLUGIN_FEATURE_RANK", withJackUnranked(variable("GST_PLUGIN_FEATURE_RANK")));
    if (!m_folder.empty()) {
        // GStreamer writes its plugin cache to ~/.cache/gstreamer-1.0 unless
        // told another file.
        if (!variable("GST_REGISTRY")) {
            std::string registry = m_folder + "/gstreamer-registry.bin";
            prepareGStreamerRegistry(registry);
            setVariable("GST_REGISTRY", registry);
        }
        // libpulse creates ~/.config/pulse/cookie when the user has none; a
        // server of the same user lets its clients in without one.
        if (!variable("PULSE_COOKIE") && !pulseCookieExists())
            setVariable("PULSE_COOKIE", m_folder + "/pulse-cookie");
    }
    // GTK's file chooser saves its settings on closing, which dconf writes to
    // ~/.config/dconf/user. GIO picks its settings backend once per process,
    // from this variable, so this process keeps its settings in memory while
    // WebKit's helpers, started later, still read the user's (their network
    // settings among them).
    auto settingsBackend = variable("GSETTINGS_BACKEND");
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    g_object_unref(g_settings_backend_get_default());
    if (settingsBackend)
        g_setenv("GSETTINGS_BACKEND", settingsBackend->c_str(), TRUE);
    else
        g_unsetenv("GSETTINGS_BACKEND");

    // The signal thread is the first the program starts: the environment is
    // done by now.
    privateFolder = m_folder;
    if (!m_folder.empty())
        endOnTerminatingSignals();
}

std::string privateFolderPath()
{
    return privateFolder;
}

ProcessWorkarounds::~ProcessWorkarounds()
{
    if (!m_folder.empty())
        removeFolder(m_folder);
}

void ProcessWorkarounds::applyToToolkit()
{
    // GTK's file chooser adds what it opens to ~/.local/share/recently-used.xbel.
    // The other writer of that file, gtk_main(), is not used (see MainLoop.h).
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-recent-files-enabled", FALSE, nullptr);
}

gchar** launchEnvironment()
{
    gchar** environment = g_get_environ();
    for (const auto& [name, value] : changedVariables) {
        environment = value ? g_environ_setenv(environment, name.c_str(), value->c_str(), TRUE)
                            : g_environ_unsetenv(environment, name.c_str());
    }
    return environment;
}

void useLaunchEnvironment(GAppLaunchContext* context)
{
    for (const auto& [name, value] : changedVariables) {
        if (value)
            g_app_launch_context_setenv(context, name.c_str(), value->c_str());
        else
            g_app_launch_context_unsetenv(context, name.c_str());
    }
}

}
