#include "platform/gtk/GtkContentView.h"

#include "platform/gtk/PosixFileSystem.h"
#include "platform/gtk/ProcessWorkarounds.h"
#include "platform/gtk/WebKitApi.h"
#include "platform/gtk/WebSandbox.h"

#include <cstring>
#include <string_view>

#include <unistd.h>

namespace qvz::gtk {

namespace {

constexpr const char* kWarmUpAddress = "about:blank";
// After this many crashes of the web process within kCrashWindow, the page
// is not loaded again and the view says it could not be shown.
constexpr size_t kCrashReloadLimit = 3;
constexpr gint64 kCrashWindow = 60 * G_USEC_PER_SEC;
constexpr const char* kPageLostBody
    = "<html><head><meta charset=\"utf-8\"><title>Page not shown</title></head>"
      "<body style=\"font-family: sans-serif; margin: 2em\"><p>This page could not be shown: "
      "it stopped the web engine again and again.</p></body></html>";

// The documents' reports travel in a script world of their own, which the
// pages' scripts cannot see or call: each document says where it is from as
// it starts ("frame <address>" for a frame's), and which document a real
// press of a mouse button, Enter or Space went to ("press <address>"). A
// blank or inline frame names the document above it that wrote it, where
// that document lets it read its address.
constexpr const char* kReportWorld = "qvz-reports";
constexpr const char* kReportHandler = "qvzDocument";
constexpr const char* kReportScript = R"((() => {
    const handler = window.webkit.messageHandlers.qvzDocument;
    function writer() {
        try {
            let w = window;
            while (w !== w.parent && w.location.protocol === 'about:')
                w = w.parent;
            return w.location.href;
        } catch (e) {
            return location.href;
        }
    }
    if (window !== window.top)
        handler.postMessage('frame ' + location.href);
    function press(event) {
        if (event.isTrusted)
            handler.postMessage('press ' + writer());
    }
    addEventListener('mousedown', press, true);
    addEventListener('keydown', (event) => {
        if (event.key === 'Enter' || event.key === ' ')
            press(event);
    }, true);
})();)";
// The body shown without a web engine: the gap around and between its
// sentence and button, and the width its sentence wraps at.
constexpr int kFallbackSpacing = 18;
constexpr int kFallbackLineChars = 50;

std::string requestAddress(const WebKitApi& api, WebKitNavigationAction* action)
{
    const gchar* uri = api.webkit_uri_request_get_uri(api.webkit_navigation_action_get_request(action));
    return uri ? uri : "";
}

// A response that asks to be saved as a file ("Content-Disposition:
// attachment", with or without a file name) rather than shown.
bool isAttachment(const WebKitApi& api, WebKitURIResponse* response)
{
    SoupMessageHeaders* headers = api.webkit_uri_response_get_http_headers(response);
    if (!headers)
        return false;
    const char* disposition = api.soup_message_headers_get_one(headers, "Content-Disposition");
    if (!disposition)
        return false;
    while (g_ascii_isspace(*disposition))
        ++disposition;
    constexpr const char* kAttachment = "attachment";
    return g_ascii_strncasecmp(disposition, kAttachment, strlen(kAttachment)) == 0;
}

gboolean refuseDestination(WebKitDownload* download, gchar*, gpointer)
{
    // Handled without a destination: the download never gets a file. The
    // download exists, so the web engine is loaded.
    webKitApi()->webkit_download_cancel(download);
    return TRUE;
}

template<typename Handler>
std::unique_ptr<SignalConnection> connect(gpointer instance, const char* signal, Handler handler, gpointer data)
{
    return std::make_unique<SignalConnection>(instance, g_signal_connect(instance, signal, G_CALLBACK(handler), data));
}

}

GtkContentView::GtkContentView(platform::EventSink& events)
    : m_events(events)
    , m_holder(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))))
{
}

void GtkContentView::createView()
{
    if (m_view)
        return;
    // The sandbox probe runs while the web engine is opened.
    WebSandboxProbe sandbox;
    // The web engine is opened here, inside the start-up pause, rather than
    // by the dynamic loader before the splash can show.
    m_api = webKitApi();
    if (!m_api)
        return;
    const WebKitApi& api = *m_api;
    // Nothing of the pages may be written to disk: no cache, no cookies or
    // storage, no favicons (the favicon database stays off unless given a
    // folder).
    GObjectPtr<WebKitWebsiteDataManager> data(api.webkit_website_data_manager_new_ephemeral());
    m_context.reset(api.webkit_web_context_new_with_website_data_manager(data.get()));
    api.webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Before the warm-up load below starts the first web process.
    if (sandbox.verdict().usable)
        enableSandbox();

    // Without a GPU, GL compositing runs in software and paints a page about
    // ten times slower than WebKit's plain renderer.
    GObjectPtr<WebKitSettings> settings(api.webkit_settings_new());
    api.webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    api.webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    api.webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

    GObjectPtr<WebKitUserContentManager> content = documentReports();
    GtkWidget* view = GTK_WIDGET(g_object_new(api.webkit_web_view_get_type(),
        "web-context", m_context.get(), "settings", settings.get(), "user-content-manager", content.get(), nullptr));
    m_view.reset(reinterpret_cast<WebKitWebView*>(g_object_ref_sink(view)));
    gtk_box_pack_start(GTK_BOX(m_holder.get()), view, TRUE, TRUE, 0);
    gtk_widget_show(view);

    m_decidePolicy = connect(view, "decide-policy", handleDecidePolicy, this);
    m_create = connect(view, "create", handleCreate, this);
    m_loadChanged = connect(view, "load-changed", handleLoadChanged, this);
    m_drawn = std::make_unique<SignalConnection>(view, g_signal_connect_after(view, "draw", G_CALLBACK(handleDrawn), this));
    m_pressCounter = connect(view, "event", countPresses, this);
    m_webProcessTerminated = connect(view, "web-process-terminated", handleWebProcessTerminated, this);
    m_print = connect(view, "print", handlePrint, this);
    // The menu writes nothing: whatever starts a download (an attachment, a
    // link with a download attribute, a page's script), it is cancelled
    // before WebKit has chosen a file for it.
    m_downloadStarted = connect(m_context.get(), "download-started", handleDownloadStarted, this);

    // The web process starts only with the view's first load and takes a few
    // hundred milliseconds to come up; a blank page now lets that happen
    // while the window is still hidden.
    m_warmUpAddress = kWarmUpAddress;
    api.webkit_web_view_load_uri(m_view.get(), kWarmUpAddress);
}

void GtkContentView::enableSandbox()
{
    const WebKitApi& api = *m_api;
    if (!api.webkit_web_context_set_sandbox_enabled || !api.webkit_web_context_add_path_to_sandbox)
        return;
    api.webkit_web_context_set_sandbox_enabled(m_context.get(), TRUE);
    // The web process reads local <audio> and <video> itself, so it sees the
    // menu folder, and the private folder whose link stands for a menu folder
    // of a name that is not UTF-8; both read-only. WebKit refuses "/" and
    // what bwrap makes anew (/dev, /proc, /sys): a menu there gets no local
    // media, but its pages still show (the network process reads them).
    GCharPtr menuFolder(g_path_get_dirname(PosixFileSystem().executablePath().c_str()));
    std::string privateFolder = privateFolderPath();
    for (const char* folder : { static_cast<const char*>(menuFolder.get()), privateFolder.c_str() }) {
        if (*folder && std::strcmp(folder, "/") != 0 && g_file_test(folder, G_FILE_TEST_IS_DIR))
            api.webkit_web_context_add_path_to_sandbox(m_context.get(), folder, TRUE);
    }
}

GObjectPtr<WebKitUserContentManager> GtkContentView::documentReports()
{
    const WebKitApi& api = *m_api;
    GObjectPtr<WebKitUserContentManager> content(api.webkit_user_content_manager_new());
    std::string signal = std::string("script-message-received::") + kReportHandler;
    m_documentMessage = connect(content.get(), signal.c_str(), handleDocumentMessage, this);
    api.webkit_user_content_manager_register_script_message_handler_in_world(content.get(), kReportHandler, kReportWorld);
    WebKitUserScript* script = api.webkit_user_script_new_for_world(kReportScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kReportWorld, nullptr, nullptr);
    api.webkit_user_content_manager_add_script(content.get(), script);
    api.webkit_user_script_unref(script);
    return content;
}

void GtkContentView::handleDocumentMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* self = static_cast<GtkContentView*>(data);
    GCharPtr text(self->m_api->jsc_value_to_string(self->m_api->webkit_javascript_result_get_js_value(result)));
    std::string_view message = text ? text.get() : "";
    constexpr std::string_view frame = "frame ";
    constexpr std::string_view press = "press ";
    if (message.starts_with(frame))
        self->m_framePages.emplace_back(message.substr(frame.size()));
    else if (message.starts_with(press))
        self->m_pressedPage = message.substr(press.size());
}

gboolean GtkContentView::handlePrint(WebKitWebView*, WebKitPrintOperation*, gpointer data)
{
    // A page's print() brings the Print dialogue once for each press on the
    // page: one that prints again as soon as the dialogue closes, or as it
    // loads, would otherwise hold the window behind a modal dialogue for good.
    auto* self = static_cast<GtkContentView*>(data);
    if (self->m_printPress == self->m_pressNumber)
        return TRUE;
    self->m_printPress = self->m_pressNumber;
    return FALSE;
}

void GtkContentView::showPageLost()
{
    m_approvedAddress = kWarmUpAddress;
    m_api->webkit_web_view_load_html(m_view.get(), kPageLostBody, nullptr);
}

GtkContentView::~GtkContentView()
{
    m_fallback.reset();
    m_pressFilter.reset();
    m_contextMenuFilter.reset();
    m_decidePolicy.reset();
    m_create.reset();
    m_loadChanged.reset();
    m_drawn.reset();
    m_pressCounter.reset();
    m_webProcessTerminated.reset();
    m_downloadStarted.reset();
    m_documentMessage.reset();
    m_print.reset();
    // WebKit asks its web process to end as the view goes, and a process
    // that is stopped (SIGSTOP) never does: it would outlive the program.
    // Ending it here kills it, stopped or not; the view's own end then finds
    // nothing left to ask.
    if (m_view)
        m_api->webkit_web_view_terminate_web_process(m_view.get());
}

void GtkContentView::navigate(const std::string& address)
{
    std::string uri = address;
    if (address.starts_with('/')) {
        aliasFolderOf(address);
        GCharPtr converted(g_filename_to_uri(address.c_str(), nullptr, nullptr));
        if (converted)
            uri = converted.get();
    }
    uri = viewAddress(uri);
    // WebKit may spell the address differently when it reports it, so the
    // program's navigation is recognised as the next one that no page started.
    createView();
    if (!m_view)
        return;
    m_programNavigationPending = true;
    m_programAddress = uri;
    m_api->webkit_web_view_load_uri(m_view.get(), uri.c_str());
}

void GtkContentView::aliasFolderOf(const std::string& path)
{
    if (!m_alias.empty() || g_utf8_validate(path.c_str(), -1, nullptr))
        return;
    std::string privateFolder = privateFolderPath();
    if (privateFolder.empty())
        return;
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    // The private folder is the program's own, new at each start, and goes
    // with the program, link and all (removing a link leaves what it points
    // at alone).
    std::string link = privateFolder + "/menu";
    if (symlink(folder.get(), link.c_str()) != 0)
        return;
    GCharPtr folderUri(g_filename_to_uri(folder.get(), nullptr, nullptr));
    GCharPtr linkUri(g_filename_to_uri(link.c_str(), nullptr, nullptr));
    if (!folderUri || !linkUri)
        return;
    m_aliasedFolder = std::string(folderUri.get()) + "/";
    m_alias = std::string(linkUri.get()) + "/";
}

std::string GtkContentView::viewAddress(const std::string& address) const
{
    if (m_alias.empty() || !address.starts_with(m_aliasedFolder))
        return address;
    return m_alias + address.substr(m_aliasedFolder.size());
}

std::string GtkContentView::programAddress(const std::string& address) const
{
    if (m_alias.empty() || !address.starts_with(m_alias))
        return address;
    return m_aliasedFolder + address.substr(m_alias.size());
}

void GtkContentView::installRightClickFilter()
{
    // Without a web engine there is no page to keep right-clicks from.
    createView();
    if (!m_view)
        return;
    GtkWidget* view = GTK_WIDGET(m_view.get());
    m_pressFilter = connect(view, "event", dropRightButtonEvents, this);
    m_contextMenuFilter = connect(view, "context-menu", handleContextMenu, this);
}

void GtkContentView::removeRightClickFilter()
{
    m_pressFilter.reset();
    m_contextMenuFilter.reset();
}

std::optional<std::string> GtkContentView::unavailableReason()
{
    createView();
    if (m_view)
        return std::nullopt;
    return webKitLoadError();
}

void GtkContentView::showFallback(const std::string& sentence, const std::string& buttonCaption, std::function<void()> onClick)
{
    m_fallbackClick = std::move(onClick);
    if (!m_fallback) {
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, kFallbackSpacing);
        gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
        gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
        gtk_widget_set_margin_start(column, kFallbackSpacing);
        gtk_widget_set_margin_end(column, kFallbackSpacing);
        m_fallbackLabel = gtk_label_new(nullptr);
        gtk_label_set_line_wrap(GTK_LABEL(m_fallbackLabel), TRUE);
        gtk_label_set_justify(GTK_LABEL(m_fallbackLabel), GTK_JUSTIFY_CENTER);
        gtk_label_set_max_width_chars(GTK_LABEL(m_fallbackLabel), kFallbackLineChars);
        m_fallbackButton = gtk_button_new();
        gtk_widget_set_halign(m_fallbackButton, GTK_ALIGN_CENTER);
        gtk_box_pack_start(GTK_BOX(column), m_fallbackLabel, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), m_fallbackButton, FALSE, FALSE, 0);
        // Scrolled where the body is smaller than the sentence, so that the
        // sentence never holds the window above the size the menu asks for.
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_NONE);
        gtk_container_add(GTK_CONTAINER(scroller), column);
        if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller)); GTK_IS_VIEWPORT(viewport))
            gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
        gtk_box_pack_start(GTK_BOX(m_holder.get()), scroller, TRUE, TRUE, 0);
        m_fallback = connect(m_fallbackButton, "clicked", handleFallbackClicked, this);
        gtk_widget_show_all(scroller);
        // With a web engine but nothing for it to show, the sentence takes
        // the whole body; the window's show_all must not bring the view back.
        if (m_view) {
            gtk_widget_set_no_show_all(GTK_WIDGET(m_view.get()), TRUE);
            gtk_widget_hide(GTK_WIDGET(m_view.get()));
        }
    }
    gtk_label_set_text(GTK_LABEL(m_fallbackLabel), sentence.c_str());
    gtk_button_set_label(GTK_BUTTON(m_fallbackButton), buttonCaption.c_str());
}

void GtkContentView::handleFallbackClicked(GtkButton*, gpointer data)
{
    auto* self = static_cast<GtkContentView*>(data);
    if (self->m_fallbackClick)
        self->m_events.dispatch(self->m_fallbackClick);
}

bool GtkContentView::allowed(platform::Navigation navigation, bool userGesture)
{
    if (!m_beforeNavigate)
        return true;
    navigation.address = programAddress(navigation.address);
    navigation.redirectedFrom = programAddress(navigation.redirectedFrom);
    navigation.shownPage = programAddress(m_committedAddress);
    navigation.userGesture = userGesture ? m_pressNumber : 0;
    navigation.pressedPage = programAddress(m_pressedPage);
    for (const std::string& page : m_framePages)
        navigation.framePages.push_back(programAddress(page));
    bool cancel = false;
    m_events.answer([&] { m_beforeNavigate(navigation, cancel); });
    return !cancel;
}

bool GtkContentView::decideNavigation(WebKitNavigationPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    auto* policy = reinterpret_cast<WebKitPolicyDecision*>(decision);
    WebKitNavigationAction* action = m_api->webkit_navigation_policy_decision_get_navigation_action(decision);
    std::string address = requestAddress(*m_api, action);
    bool userGesture = m_api->webkit_navigation_action_is_user_gesture(action);

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The menu has one window: a page allowed as a new window is shown
        // here instead, and its load is not asked about a second time.
        if (allowed({ .address = address }, userGesture)) {
            m_approvedAddress = address;
            m_api->webkit_web_view_load_request(m_view.get(), m_api->webkit_navigation_action_get_request(action));
        }
        m_api->webkit_policy_decision_ignore(policy);
        return true;
    }

    if (!m_warmUpAddress.empty() && address == m_warmUpAddress) {
        m_warmUpAddress.clear();
        m_api->webkit_policy_decision_use(policy);
        return true;
    }
    if (!m_approvedAddress.empty() && address == m_approvedAddress) {
        m_approvedAddress.clear();
        m_lastAllowedAddress = address;
        m_api->webkit_policy_decision_use(policy);
        return true;
    }

    platform::Navigation navigation { .address = address };
    bool redirect = m_api->webkit_navigation_action_is_redirect(action);
    if (m_programNavigationPending && !redirect
        && m_api->webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER) {
        m_programNavigationPending = false;
        navigation.cause = platform::NavigationCause::Program;
    } else if (redirect) {
        navigation.cause = platform::NavigationCause::Redirect;
        navigation.redirectedFrom = m_lastAllowedAddress;
    }
    if (allowed(std::move(navigation), userGesture)) {
        m_lastAllowedAddress = address;
        m_api->webkit_policy_decision_use(policy);
    } else {
        m_api->webkit_policy_decision_ignore(policy);
    }
    return true;
}

gboolean GtkContentView::handleDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* self = static_cast<GtkContentView*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        return self->decideNavigation(reinterpret_cast<WebKitNavigationPolicyDecision*>(decision), type);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        // WebKit would download what it cannot show, and any attachment even
        // of a type it shows, into the home folder; the menu writes nothing,
        // so such a response is dropped.
        auto* response = reinterpret_cast<WebKitResponsePolicyDecision*>(decision);
        if (!self->m_api->webkit_response_policy_decision_is_mime_type_supported(response)
            || isAttachment(*self->m_api, self->m_api->webkit_response_policy_decision_get_response(response))) {
            self->m_api->webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

GtkWidget* GtkContentView::handleCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data)
{
    // window.open() from a click. The menu never opens a second window; an
    // allowed page is shown in this one.
    auto* self = static_cast<GtkContentView*>(data);
    std::string address = requestAddress(*self->m_api, action);
    if (self->allowed({ .address = address }, self->m_api->webkit_navigation_action_is_user_gesture(action))) {
        self->m_approvedAddress = address;
        self->m_api->webkit_web_view_load_request(view, self->m_api->webkit_navigation_action_get_request(action));
    }
    return nullptr;
}

void GtkContentView::handleLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<GtkContentView*>(data);
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    const gchar* uri = self->m_api->webkit_web_view_get_uri(view);
    self->m_committedAddress = uri ? uri : "";
    // The frames of the page shown before went with it.
    self->m_framePages.clear();
    // Whatever committed first, the blank warm-up page has had its turn.
    self->m_warmUpAddress.clear();
}

gboolean GtkContentView::handleDrawn(GtkWidget*, cairo_t*, gpointer data)
{
    // WebKit holds back the drawing of a committed page until its first
    // layout shows something, so the first draw after the commit is the
    // page's own.
    auto* self = static_cast<GtkContentView*>(data);
    const std::string& committed = self->m_committedAddress;
    if (!committed.empty() && committed != kWarmUpAddress) {
        self->m_pagePainted = true;
        self->m_drawn.reset();
    }
    return FALSE;
}

void GtkContentView::handleWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    // The view starts a new web process with its next load; until then it
    // shows nothing and takes no clicks. The page that was shown is loaded
    // again without being asked about: it was allowed when it first came.
    auto* self = static_cast<GtkContentView*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    gint64 now = g_get_monotonic_time();
    while (!self->m_crashTimes.empty() && now - self->m_crashTimes.front() > kCrashWindow)
        self->m_crashTimes.pop_front();
    if (self->m_crashTimes.size() >= kCrashReloadLimit) {
        self->showPageLost();
        return;
    }
    self->m_crashTimes.push_back(now);
    std::string shown = self->m_committedAddress;
    if (shown.empty() || shown == kWarmUpAddress) {
        if (self->m_programAddress.empty())
            return;
        // The program's own page had not committed yet: ask again as the
        // program did.
        self->m_programNavigationPending = true;
        self->m_api->webkit_web_view_load_uri(view, self->m_programAddress.c_str());
        return;
    }
    self->m_approvedAddress = shown;
    self->m_api->webkit_web_view_load_uri(view, shown.c_str());
}

void GtkContentView::handleDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data)
{
    auto* self = static_cast<GtkContentView*>(data);
    // Should WebKit still ask for a destination, it gets none.
    g_signal_connect(download, "decide-destination", G_CALLBACK(refuseDestination), nullptr);
    self->m_api->webkit_download_cancel(download);
}

gboolean GtkContentView::countPresses(GtkWidget*, GdkEvent* event, gpointer data)
{
    // Double and triple presses come after a plain press of their own, which
    // has been counted already. Of the keys, only those that activate a link
    // or a button press anything: a page that answers the arrow keys is not
    // asked by them to hand anything over.
    auto* self = static_cast<GtkContentView*>(data);
    bool press = event->type == GDK_BUTTON_PRESS;
    if (event->type == GDK_KEY_PRESS) {
        switch (event->key.keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            press = true;
            break;
        default:
            break;
        }
    }
    if (press) {
        ++self->m_pressNumber;
        // The document the press goes to says so before the page answers it.
        self->m_pressedPage.clear();
    }
    return FALSE;
}

gboolean GtkContentView::dropRightButtonEvents(GtkWidget*, GdkEvent* event, gpointer)
{
    // Handled here, the event reaches neither the page nor the window behind
    // the view, so no shortcut menu shows over the page either. Only presses
    // and releases are dropped; GDK's extra double- and triple-click events
    // pass on like every other event.
    switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        return event->button.button == GDK_BUTTON_SECONDARY;
    default:
        return FALSE;
    }
}

gboolean GtkContentView::handleContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    return TRUE;
}

}
