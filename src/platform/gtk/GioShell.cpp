#include "platform/gtk/GioShell.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/ProcessWorkarounds.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <unistd.h>

namespace qvz::gtk {

namespace {

// The target as a GFile when it names a local file (a path or a "file:"
// URI); null for any other address.
GObjectPtr<GFile> localFile(const std::string& target)
{
    if (target.starts_with('/'))
        return GObjectPtr<GFile>(g_file_new_for_path(target.c_str()));
    GCharPtr scheme(g_uri_parse_scheme(target.c_str()));
    if (!scheme || g_ascii_strcasecmp(scheme.get(), "file") != 0)
        return nullptr;
    // A query or fragment ("page.htm?x=1") is not part of the file's name;
    // a "?" or "#" inside a name is always escaped in a URI.
    std::string withoutQuery = target.substr(0, target.find_first_of("?#"));
    GCharPtr path(g_filename_from_uri(withoutQuery.c_str(), nullptr, nullptr));
    if (!path)
        return nullptr;
    return GObjectPtr<GFile>(g_file_new_for_path(path.get()));
}

// Launched programs get the environment the menu was started with, not the
// menu's own workarounds.
GObjectPtr<GAppLaunchContext> launchContext()
{
    GdkDisplay* display = gdk_display_get_default();
    GObjectPtr<GAppLaunchContext> context(display ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                                                  : g_app_launch_context_new());
    useLaunchEnvironment(context.get());
    return context;
}

void launchFinished(GObject*, GAsyncResult* result, gpointer)
{
    // Failures of the handler itself are not reported; the menu stays as it is.
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error))
        g_error_free(error);
}

void launchDefault(const char* uri)
{
    auto context = launchContext();
    g_app_info_launch_default_for_uri_async(uri, context.get(), nullptr, launchFinished, nullptr);
}

void handlerFinished(GObject* handler, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    if (!g_app_info_launch_uris_finish(G_APP_INFO(handler), result, &error))
        g_error_free(error);
}

// Opens the address with a handler already chosen for its file. GIO would
// look the handler up again from the address, which fails for an address
// carrying a query or a fragment, although the handler takes it.
void launchWith(GAppInfo* handler, const std::string& uri)
{
    auto context = launchContext();
    GList uris { const_cast<char*>(uri.c_str()), nullptr, nullptr };
    g_app_info_launch_uris_async(handler, &uris, context.get(), nullptr, handlerFinished, nullptr);
}

platform::ShellOutcome openLocalFile(GFile* file, const std::string& target)
{
    GError* error = nullptr;
    GObjectPtr<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
        G_FILE_QUERY_INFO_NONE, nullptr, &error));
    if (!info) {
        g_error_free(error);
        return platform::ShellOutcome::NotFound;
    }
    const char* contentType = g_file_info_get_content_type(info.get());
    GObjectPtr<GAppInfo> handler(contentType ? g_app_info_get_default_for_type(contentType, FALSE) : nullptr);
    if (!handler)
        return platform::ShellOutcome::NoAssociation;
    if (target.starts_with('/')) {
        GCharPtr uri(g_file_get_uri(file));
        launchWith(handler.get(), uri.get());
    } else {
        launchWith(handler.get(), target);
    }
    return platform::ShellOutcome::Started;
}

platform::ShellOutcome openAddress(const std::string& address)
{
    GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
    if (!scheme)
        return platform::ShellOutcome::NotFound;
    GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.get()));
    if (!handler)
        return platform::ShellOutcome::NoAssociation;
    launchDefault(address.c_str());
    return platform::ShellOutcome::Started;
}

// What the Open With dialogue is for: a local file, or an address of a scheme
// nobody handles. The dialogue owns it until it goes.
struct OpenWithTarget {
    GObjectPtr<GFile> file;
    std::string uri;
};

void handleOpenWithResponse(GtkDialog* dialog, gint response, gpointer data)
{
    auto* target = static_cast<OpenWithTarget*>(data);
    if (response == GTK_RESPONSE_OK) {
        GObjectPtr<GAppInfo> chosen(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)));
        if (chosen) {
            auto context = launchContext();
            GError* error = nullptr;
            bool launched;
            if (target->file) {
                GList files { target->file.get(), nullptr, nullptr };
                launched = g_app_info_launch(chosen.get(), &files, context.get(), &error);
            } else {
                GList uris { const_cast<char*>(target->uri.c_str()), nullptr, nullptr };
                launched = g_app_info_launch_uris(chosen.get(), &uris, context.get(), &error);
            }
            if (!launched)
                g_error_free(error);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}

platform::ProgramStart GioShell::startProgram(const std::vector<std::string>& command, const std::string& directory)
{
    if (command.empty())
        return { platform::ShellOutcome::NotFound, g_strerror(ENOENT) };
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // posix_spawn() and not g_spawn_async(): when exec() refuses a file as
    // "Exec format error" (an ELF program of another kind of computer, a
    // script without a "#!" line), GLib runs it again through /bin/sh, which
    // fails on its own, out of sight, and the start counts as started. Here
    // the system's answer to exec() is the answer.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // The program gets none of the menu's files, sockets or pipes, whether
    // or not their owners marked them close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    gchar** environment = launchEnvironment();
    pid_t child = 0;
    int failure = posix_spawn(&child, argv.front(), &actions, &attributes, argv.data(), environment);
    g_strfreev(environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure == 0) {
        // GLib reaps the child when it ends, so that it leaves no zombie
        // behind while the menu stays open.
        g_child_watch_add(child, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
        return {};
    }
    return { failure == ENOENT ? platform::ShellOutcome::NotFound : platform::ShellOutcome::CannotStart,
        g_strerror(failure) };
}

platform::ShellOutcome GioShell::open(const std::string& target)
{
    if (auto file = localFile(target))
        return openLocalFile(file.get(), target);
    return openAddress(target);
}

void GioShell::openWith(const std::string& target)
{
    auto holder = std::make_unique<OpenWithTarget>();
    GtkWidget* dialog = nullptr;
    if ((holder->file = localFile(target))) {
        // The dialogue works out the file's content type itself and lists
        // the programs that say they open it, with a way to find others.
        dialog = gtk_app_chooser_dialog_new(nullptr, GtkDialogFlags(0), holder->file.get());
    } else {
        // An address is handled by the programs that take its scheme, which
        // the desktop lists under the content type "x-scheme-handler/...".
        GCharPtr scheme(g_uri_parse_scheme(target.c_str()));
        if (!scheme)
            return;
        GCharPtr lowered(g_ascii_strdown(scheme.get(), -1));
        std::string contentType = std::string("x-scheme-handler/") + lowered.get();
        holder->uri = target;
        dialog = gtk_app_chooser_dialog_new_for_content_type(nullptr, GtkDialogFlags(0), contentType.c_str());
    }
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    g_signal_connect_data(dialog, "response", G_CALLBACK(handleOpenWithResponse), holder.release(),
        [](gpointer data, GClosure*) { delete static_cast<OpenWithTarget*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
}

}
