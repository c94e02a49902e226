#pragma once
// The HTML view in the body of the main window.
//
// Implemented (gtk/GtkContentView): a WebKitGTK view on an ephemeral website
// data manager (no cache, storage or favicons on disk); every navigation of the
// main frame and of subframes, links that would open a new window
// (target="_blank", window.open from a click) and server redirects are
// reported before they start, each with the page shown, the user's press that
// started it and whether it is the program's own or a server's redirect;
// nothing is ever downloaded (attachments and content WebKit cannot show are
// dropped, and any download is cancelled before it writes a byte); a crashed
// web process is replaced and the page it showed is shown again, at most 3
// times a minute, after which the view says the page could not be shown; a
// page's print() brings the Print dialogue once for each press on the page,
// never without one; the web process ends with the view, even a stopped one;
// a menu folder whose name is not UTF-8 is shown through a link of ASCII name
// in the program's private folder, and every address reported or asked for
// names the real folder; a right-click
// filter that keeps right-button presses, double and triple presses and
// releases, and the view's own context menu, away from the page. The web
// engine is opened at run time; where it cannot be, the view says why and
// shows a plain body of one sentence and one button instead of pages.
// Missing: "javascript:" addresses never reach the report (WebKit runs them
// without a navigation). WebKit does not say which frame started a
// navigation; every document of the page, the main frame's and each frame's,
// says where it is from as it starts and which document a press went to, from
// a script the page's own scripts cannot reach, and the view reports those.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvz::platform {

// What the view knows of why a navigation happens.
enum class NavigationCause {
    // A page: a link, a form, a script, a new-window request.
    Page,
    // The server answered the address being loaded with another.
    Redirect,
    // The program itself, with navigate().
    Program,
};

struct Navigation {
    // The address the view is about to load, as the view reports it (a URI).
    std::string address;
    // The page the main frame shows, as of its last commit; empty before the
    // first.
    std::string shownPage {};
    // 0 when no user gesture started it (a script on its own, the program);
    // otherwise the number of the user's press over the view that did: a
    // press of a mouse button, or of Enter or Space (the keys that activate a
    // link or a button). A page's script that runs in answer to one press may
    // start many navigations, and they all carry that press's number.
    std::uint64_t userGesture = 0;
    NavigationCause cause = NavigationCause::Page;
    // For a redirect, the address that was being loaded.
    std::string redirectedFrom {};
    // The address of the document, the main frame's or a frame's, that the
    // user's latest press went to; empty when no document said so. A blank or
    // "srcdoc" frame names the document that wrote it where it can.
    std::string pressedPage {};
    // The addresses of the documents the page's frames have shown since the
    // main frame last committed, each as it started.
    std::vector<std::string> framePages {};
};

class ContentView {
public:
    virtual ~ContentView() = default;

    // Loads an address (a URI, or an absolute path of a local file).
    virtual void navigate(const std::string& address) = 0;

    // Called (through the event sink) before each navigation starts; setting
    // cancel keeps the view on its current page.
    using BeforeNavigate = std::function<void(const Navigation& navigation, bool& cancel)>;
    virtual void onBeforeNavigate(BeforeNavigate handler) = 0;

    // Installs the right-click filter. While it is installed, right-button
    // presses and releases over the page are discarded before the page sees
    // them, and no context menu of the view appears.
    virtual void installRightClickFilter() = 0;
    virtual void removeRightClickFilter() = 0;

    // Empty when the view can show pages; otherwise why it cannot (the web
    // engine could not be loaded), in the loader's words. Without a web
    // engine, navigate() shows nothing and the right-click filter has nothing
    // to filter.
    virtual std::optional<std::string> unavailableReason() = 0;

    // Shows, in place of pages, a sentence and a button below it; a click on
    // the button calls onClick (through the event sink). Meant for a view
    // that is unavailable, or with nothing to show.
    virtual void showFallback(const std::string& sentence, const std::string& buttonCaption,
        std::function<void()> onClick) = 0;
};

}
