/*
 * Opens WebKitGTK once and fills the function table from the header's two lists. A missing
 * required function makes loaded() false, while a missing optional one stays null. webKitApi()
 * hands out the table only when the library is loaded, and webKitLoadError() gives the reason
 * otherwise.
 */
#include "platform/gtk/WebKitApi.h"

#include "platform/gtk/RuntimeLibrary.h"

namespace qvz::gtk {

namespace {

struct WebKitTable {
    RuntimeLibrary library { "libwebkit2gtk-4.1.so.0" };
    WebKitApi api {};

    WebKitTable()
    {
#define QVZ_WEBKIT_LOOK_UP(name) library.lookUp(api.name, #name);
        QVZ_WEBKIT_FUNCTIONS(QVZ_WEBKIT_LOOK_UP)
#undef QVZ_WEBKIT_LOOK_UP
#define QVZ_WEBKIT_LOOK_UP_OPTIONAL(name) library.lookUpOptional(api.name, #name);
        QVZ_WEBKIT_OPTIONAL_FUNCTIONS(QVZ_WEBKIT_LOOK_UP_OPTIONAL)
#undef QVZ_WEBKIT_LOOK_UP_OPTIONAL
    }
};

const WebKitTable& table()
{
    // Filled on first use, from the main thread, and kept for the program's life.
    static const WebKitTable webKit;
    return webKit;
}

}

const WebKitApi* webKitApi()
{
    return table().library.loaded() ? &table().api : nullptr;
}

std::string webKitLoadError()
{
    return table().library.error();
}

}
