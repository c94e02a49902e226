#pragma once
// The functions of GStreamer 1.0 the media player calls, looked up at run time.
//
// The executable does not name GStreamer among the libraries it needs, so it
// starts where GStreamer is missing and only the music fails, with a message.
// Each entry is named and typed as in GStreamer's headers; the core library
// and its audio and app libraries are all required.

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/gstaudiobasesink.h>
#include <gst/gst.h>

#include <memory>
#include <string>

namespace qvz::gtk {

// From libgstreamer-1.0.
#define QVZ_GST_CORE_FUNCTIONS(X)      \
    X(gst_init_check)                  \
    X(gst_object_ref_sink)             \
    X(gst_object_unref)                \
    X(gst_object_has_as_ancestor)      \
    X(gst_mini_object_unref)           \
    X(gst_element_factory_make)        \
    X(gst_element_get_factory)         \
    X(gst_element_set_state)           \
    X(gst_element_get_state)           \
    X(gst_element_get_bus)             \
    X(gst_element_query_duration)      \
    X(gst_element_send_event)          \
    X(gst_element_call_async)          \
    X(gst_element_get_static_pad)      \
    X(gst_element_sync_state_with_parent) \
    X(gst_element_link_pads)           \
    X(gst_pad_get_current_caps)        \
    X(gst_pad_is_linked)               \
    X(gst_caps_get_structure)          \
    X(gst_structure_get_name)          \
    X(gst_message_new_error)           \
    X(gst_stream_error_quark)          \
    X(gst_pad_push_event)              \
    X(gst_event_new_seek)              \
    X(gst_bin_get_type)                \
    X(gst_bin_iterate_elements)        \
    X(gst_iterator_next)               \
    X(gst_iterator_free)               \
    X(gst_bus_add_watch)               \
    X(gst_bus_pop_filtered)            \
    X(gst_bus_set_sync_handler)        \
    X(gst_bus_timed_pop_filtered)      \
    X(gst_message_parse_error)         \
    X(gst_message_parse_warning)       \
    X(gst_filename_to_uri)             \
    X(gst_util_uint64_scale)           \
    X(gst_pipeline_new)                \
    X(gst_bin_add)                     \
    X(gst_element_link)                \
    X(gst_element_post_message)        \
    X(gst_caps_from_string)            \
    X(gst_sample_get_buffer)           \
    X(gst_buffer_new_allocate)         \
    X(gst_buffer_fill)                 \
    X(gst_buffer_map)                  \
    X(gst_buffer_unmap)                \
    X(gst_structure_new_empty)         \
    X(gst_message_new_application)     \
    X(gst_message_has_name)

// From libgstaudio-1.0.
#define QVZ_GST_AUDIO_FUNCTIONS(X) \
    X(gst_audio_base_sink_get_type)

// From libgstapp-1.0: a MIDI tune is rendered once into memory and looped from there.
#define QVZ_GST_APP_FUNCTIONS(X) \
    X(gst_app_sink_set_callbacks) \
    X(gst_app_sink_pull_sample)   \
    X(gst_app_src_set_callbacks)  \
    X(gst_app_src_push_buffer)

struct GstApi {
#define QVZ_GST_SLOT(name) decltype(&::name) name;
    QVZ_GST_CORE_FUNCTIONS(QVZ_GST_SLOT)
    QVZ_GST_AUDIO_FUNCTIONS(QVZ_GST_SLOT)
    QVZ_GST_APP_FUNCTIONS(QVZ_GST_SLOT)
#undef QVZ_GST_SLOT
};

// Opens GStreamer on the first call; null when a library or one of the
// functions is missing. Never closed.
const GstApi* gstApi();
// Why gstApi() is null: the loader's text, or the functions a library lacks.
std::string gstLoadError();

// playbin's GstPlayFlags: audio only, so a cover picture in an MP3 or a video
// track never opens a window.
inline constexpr guint kPlayFlagAudio = 1 << 1;

// Owners of one reference each. The deleters run only on objects the media
// framework made, so the table is loaded by then.
struct GstObjectUnref {
    void operator()(gpointer object) const { gstApi()->gst_object_unref(object); }
};
template<typename T>
using GstObjectPtr = std::unique_ptr<T, GstObjectUnref>;

// gst_message_unref() is an inline function of the header that calls into
// the library, so the table's function is called instead.
struct GstMessageUnref {
    void operator()(GstMessage* message) const { gstApi()->gst_mini_object_unref(GST_MINI_OBJECT_CAST(message)); }
};
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;

// Owns a pipeline: takes it down to NULL before its last reference goes, as
// GStreamer requires, so its streaming threads have stopped by then.
struct StoppedPipeline {
    void operator()(GstElement* pipeline) const
    {
        gstApi()->gst_element_set_state(pipeline, GST_STATE_NULL);
        gstApi()->gst_object_unref(pipeline);
    }
};
using GstPipelinePtr = std::unique_ptr<GstElement, StoppedPipeline>;

}
