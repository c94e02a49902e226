#pragma once
// The content view as a WebKitGTK 4.1 web view. See platform/ContentView.h for
// what it supports.

#include "platform/ContentView.h"
#include "platform/EventSink.h"
#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/WebKitApi.h"

#include <gtk/gtk.h>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvz::gtk {

class GtkContentView final : public platform::ContentView {
public:
    explicit GtkContentView(platform::EventSink& events);
    ~GtkContentView() override;

    void navigate(const std::string& address) override;
    void onBeforeNavigate(BeforeNavigate handler) override { m_beforeNavigate = std::move(handler); }
    void installRightClickFilter() override;
    void removeRightClickFilter() override;
    std::optional<std::string> unavailableReason() override;
    void showFallback(const std::string& sentence, const std::string& buttonCaption, std::function<void()> onClick) override;

    // The container the web view lives in; the view itself comes with
    // warmUp() or the first navigation.
    GtkWidget* widget() { return m_holder.get(); }

    // Opens the web engine, creates the web view and starts its web process
    // on a blank page. The main window does this when it is prepared, inside
    // the start-up pause, so the time it takes is not added to the start.
    void warmUp() { createView(); }

    // Whether a page has been asked for and the web view has not drawn it
    // yet (the blank warm-up page does not count). The main window waits
    // while this holds before it first appears, so that its first frame
    // already shows the start page.
    bool awaitingFirstPaint() const { return m_view && !m_programAddress.empty() && !m_pagePainted; }

private:
    static gboolean handleDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* handleCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void handleLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean handleDrawn(GtkWidget*, cairo_t*, gpointer self);
    static void handleWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void handleDownloadStarted(WebKitWebContext*, WebKitDownload*, gpointer);
    static gboolean dropRightButtonEvents(GtkWidget*, GdkEvent*, gpointer self);
    static void handleFallbackClicked(GtkButton*, gpointer self);
    static gboolean handleContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
    static void handleDocumentMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
    static gboolean handlePrint(WebKitWebView*, WebKitPrintOperation*, gpointer self);

    void createView();
    // Runs the web processes in WebKit's bubblewrap sandbox, with the menu's
    // folders read-only; where the probe found it works here.
    void enableSandbox();
    // Has every document of the page, in every frame, say where it is from
    // as it starts and which document each press goes to.
    GObjectPtr<WebKitUserContentManager> documentReports();
    // Shows, in place of a page whose web process keeps dying, a sentence
    // that says so.
    void showPageLost();

    // A folder whose name is not UTF-8 (a disc label in a Windows code page)
    // is shown through a link of ASCII name in the program's private folder
    // that points at it: WebKit reads file: addresses through GLib's URI
    // parser, which refuses an escaped name that is not UTF-8. The program
    // above sees only the real folder: the view's addresses are translated
    // both ways here and nowhere else. Makes the link for the folder of
    // `path` when its name needs one and there is none yet.
    void aliasFolderOf(const std::string& path);
    // An address as the program spells it, as the view is to load it.
    std::string viewAddress(const std::string& address) const;
    // An address as the view reports it, as the program spells it.
    std::string programAddress(const std::string& address) const;

    // Asks the program about one navigation, completed with the page shown
    // and the user's press; true when it may go ahead.
    bool allowed(platform::Navigation navigation, bool userGesture);
    static gboolean countPresses(GtkWidget*, GdkEvent*, gpointer self);
    bool decideNavigation(WebKitNavigationPolicyDecision* decision, WebKitPolicyDecisionType type);

    platform::EventSink& m_events;
    // The web engine's functions once the view exists; null before, and for
    // good when the engine cannot be loaded.
    const WebKitApi* m_api = nullptr;
    GObjectPtr<GtkWidget> m_holder; // ours beside the parent container's
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitWebView> m_view; // ours beside the parent container's
    BeforeNavigate m_beforeNavigate;
    // The page the main frame shows, as of its last commit.
    std::string m_committedAddress;
    // The blank page that starts the web process early is not the program's
    // navigation and is never reported; the program's own navigate() is
    // reported with no initiator.
    std::string m_warmUpAddress;
    bool m_programNavigationPending = false;
    // A page allowed as a new-window link, or the page shown again after a
    // crash of the web process, which is then loaded here.
    std::string m_approvedAddress;
    // The address the program last asked for, shown again when the web
    // process dies before any page of it has committed.
    std::string m_programAddress;
    // When the web process last died, in GLib's monotonic microseconds, for
    // the crashes within the last minute: a page that kills every new web
    // process, however far it loads first, is not loaded again and again.
    std::deque<gint64> m_crashTimes;
    // The documents the page's frames showed since the main frame last
    // committed, and the document the latest press went to, as the pages'
    // documents reported them.
    std::vector<std::string> m_framePages;
    std::string m_pressedPage;
    // The press that last brought the Print dialogue; no press, no dialogue.
    std::uint64_t m_printPress = 1;
    // The real folder shown through the link, and the link, as file: URIs
    // ending in '/'; both empty when no folder needs one.
    std::string m_aliasedFolder;
    std::string m_alias;
    bool m_pagePainted = false;
    // The number of the user's latest press of a mouse button, Enter or Space
    // over the view, which a navigation WebKit marks as the user's inherits.
    // Other keys press nothing on the page.
    std::uint64_t m_pressNumber = 1;
    // The address of the navigation last allowed in the main frame: the one a
    // server redirect answers.
    std::string m_lastAllowedAddress;
    // The body shown instead of pages when there is no web engine; its
    // widgets belong to the holder.
    GtkWidget* m_fallbackLabel = nullptr;
    GtkWidget* m_fallbackButton = nullptr;
    std::function<void()> m_fallbackClick;
    // Connections go before the view they are cut from.
    std::unique_ptr<SignalConnection> m_fallback;
    std::unique_ptr<SignalConnection> m_pressFilter;
    std::unique_ptr<SignalConnection> m_contextMenuFilter;
    std::unique_ptr<SignalConnection> m_decidePolicy;
    std::unique_ptr<SignalConnection> m_create;
    std::unique_ptr<SignalConnection> m_loadChanged;
    std::unique_ptr<SignalConnection> m_drawn;
    std::unique_ptr<SignalConnection> m_pressCounter;
    std::unique_ptr<SignalConnection> m_webProcessTerminated;
    std::unique_ptr<SignalConnection> m_downloadStarted;
    std::unique_ptr<SignalConnection> m_documentMessage;
    std::unique_ptr<SignalConnection> m_print;
};

}
