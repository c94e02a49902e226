/*
 * Opens the core, audio and app GStreamer libraries once, on first use, and fills one function
 * table from them.
 */
#include "platform/gtk/GstApi.h"

#include "platform/gtk/RuntimeLibrary.h"

namespace qvz::gtk {

namespace {

struct GstTable {
    RuntimeLibrary core { "libgstreamer-1.0.so.0" };
    RuntimeLibrary audio { "libgstaudio-1.0.so.0" };
    RuntimeLibrary app { "libgstapp-1.0.so.0" };
    GstApi api {};

    GstTable()
    {
// Each name in the lists of GstApi.h is looked up into the slot of the same name, so the table's
// slots and its lookups come from the same lists.
#define QVZ_GST_LOOK_UP_CORE(name) core.lookUp(api.name, #name);
#define QVZ_GST_LOOK_UP_AUDIO(name) audio.lookUp(api.name, #name);
#define QVZ_GST_LOOK_UP_APP(name) app.lookUp(api.name, #name);
        QVZ_GST_CORE_FUNCTIONS(QVZ_GST_LOOK_UP_CORE)
        QVZ_GST_AUDIO_FUNCTIONS(QVZ_GST_LOOK_UP_AUDIO)
        QVZ_GST_APP_FUNCTIONS(QVZ_GST_LOOK_UP_APP)
#undef QVZ_GST_LOOK_UP_CORE
#undef QVZ_GST_LOOK_UP_AUDIO
#undef QVZ_GST_LOOK_UP_APP
    }

    // gstApi() hands out the table only when all three libraries report loaded.
    bool loaded() const { return core.loaded() && audio.loaded() && app.loaded(); }
};

const GstTable& table()
{
    // Filled on first use, from the main thread, and kept for the program's life.
    static const GstTable gst;
    return gst;
}

}

const GstApi* gstApi()
{
    return table().loaded() ? &table().api : nullptr;
}

std::string gstLoadError()
{
    // The core library's failure explains the others' too.
    const GstTable& gst = table();
    if (!gst.core.loaded())
        return gst.core.error();
    // Audio is checked before app, so when both fail only the audio library's text is returned.
    return !gst.audio.loaded() ? gst.audio.error() : gst.app.error();
}

}
