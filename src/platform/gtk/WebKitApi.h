#pragma once
// The functions of WebKitGTK 4.1 the content view calls, looked up at run time.
//
// The executable does not name the web engine among the libraries it needs, so
// it starts where WebKitGTK is missing and the program can say so; it also
// spares every start the loader's work on WebKit before the splash can show.
// Each entry is named and typed as in WebKit's headers. The functions of
// libsoup and JavaScriptCore the view calls are found through WebKit's handle,
// which reaches the libraries WebKit itself was loaded with.

#include <webkit2/webkit2.h>

#include <string>

namespace qvz::gtk {

#define QVZ_WEBKIT_FUNCTIONS(X)                                   \
    X(webkit_web_view_get_type)                                   \
    X(webkit_web_view_load_uri)                                   \
    X(webkit_web_view_load_request)                               \
    X(webkit_web_view_get_uri)                                    \
    X(webkit_web_view_load_html)                                  \
    X(webkit_web_view_terminate_web_process)                      \
    X(webkit_user_content_manager_new)                            \
    X(webkit_user_content_manager_add_script)                     \
    X(webkit_user_content_manager_register_script_message_handler_in_world) \
    X(webkit_user_script_new_for_world)                           \
    X(webkit_user_script_unref)                                   \
    X(webkit_javascript_result_get_js_value)                      \
    X(jsc_value_to_string)                                        \
    X(webkit_website_data_manager_new_ephemeral)                  \
    X(webkit_web_context_new_with_website_data_manager)           \
    X(webkit_web_context_set_cache_model)                         \
    X(webkit_settings_new)                                        \
    X(webkit_settings_set_hardware_acceleration_policy)           \
    X(webkit_settings_set_enable_developer_extras)                \
    X(webkit_settings_set_javascript_can_open_windows_automatically) \
    X(webkit_uri_request_get_uri)                                 \
    X(webkit_uri_response_get_http_headers)                       \
    X(webkit_navigation_action_get_request)                       \
    X(webkit_navigation_action_is_user_gesture)                   \
    X(webkit_navigation_action_is_redirect)                       \
    X(webkit_navigation_action_get_navigation_type)               \
    X(webkit_navigation_policy_decision_get_navigation_action)    \
    X(webkit_response_policy_decision_is_mime_type_supported)     \
    X(webkit_response_policy_decision_get_response)               \
    X(webkit_policy_decision_use)                                 \
    X(webkit_policy_decision_ignore)                              \
    X(webkit_download_cancel)                                     \
    X(soup_message_headers_get_one)

// Functions that not every WebKitGTK 4.1 has: null where missing. The
// sandbox calls came with 2.26.
#define QVZ_WEBKIT_OPTIONAL_FUNCTIONS(X)                          \
    X(webkit_web_context_set_sandbox_enabled)                     \
    X(webkit_web_context_add_path_to_sandbox)

struct WebKitApi {
#define QVZ_WEBKIT_SLOT(name) decltype(&::name) name;
    QVZ_WEBKIT_FUNCTIONS(QVZ_WEBKIT_SLOT)
    QVZ_WEBKIT_OPTIONAL_FUNCTIONS(QVZ_WEBKIT_SLOT)
#undef QVZ_WEBKIT_SLOT
};

// Opens WebKitGTK on the first call; null when it or one of the functions is
// missing. Never closed.
const WebKitApi* webKitApi();
// Why webKitApi() is null: the loader's text, or the functions WebKit lacks.
std::string webKitLoadError();

}
