/*
 * Tells what the desktop would do with a local path or an address: the content type GIO guesses
 * for it and the display name of that type's default program, or a note that none is set; an
 * address with no scheme gives an empty text.
 */
#include "platform/gtk/GioDesktopInfo.h"

#include "platform/gtk/GLibPtr.h"

#include <gio/gio.h>

#include <fstream>

namespace qvz::gtk {

namespace {

std::string text(const GCharPtr& owned)
{
    // A null result from GLib becomes an empty string.
    return owned ? std::string(owned.get()) : std::string();
}

}

std::string GioDesktopInfo::describeOpening(const std::string& target)
{
    std::string contentType;
    if (!target.empty() && target.front() == '/') {
        // The name and the first bytes, as the file manager guesses.
        char head[4096];
        std::ifstream file(target, std::ios::binary);
        // A file that cannot be opened, or is shorter than the buffer, reads fewer bytes; gcount()
        // passes only those, and zero leaves the guess to the name alone.
        file.read(head, sizeof head);
        gboolean uncertain = FALSE;
        contentType = text(GCharPtr(g_content_type_guess(target.c_str(), reinterpret_cast<const guchar*>(head),
            static_cast<gsize>(file.gcount()), &uncertain)));
    } else {
        std::string scheme = text(GCharPtr(g_uri_parse_scheme(target.c_str())));
        if (scheme.empty())
            return {};
        contentType = "x-scheme-handler/" + scheme;
    }
    GObjectPtr<GAppInfo> program(g_app_info_get_default_for_type(contentType.c_str(), FALSE));
    if (!program)
        return contentType + ", no program: the Open With dialogue appears";
    return contentType + ", opened by " + g_app_info_get_display_name(program.get());
}

}
