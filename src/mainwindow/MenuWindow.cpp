#include "mainwindow/MenuWindow.h"

#include "mainwindow/LinkPolicy.h"
#include "mainwindow/MenuWindowDesign.h"
#include "mainwindow/ThemeFile.h"
#include "settings/MenuFolder.h"

#include <algorithm>
#include <stdexcept>

namespace qvz {

namespace {
constexpr const char* kHomePage = "https://www.pelmora.com/";
// The window's body when the menu went to the web browser instead.
constexpr const char* kMenuInBrowserSentence
    = "This menu has opened in your web browser, because this computer has no web engine for it.";
constexpr const char* kOpenMenuAgainCaption = "Open the menu again";
constexpr const char* kCloseCaption = "Close";

// The window's body when the launcher was started where there is no menu:
// the installed program from a menu of applications, or a copy beside the
// wrong files. The web engine's own error page would only name the file.
std::string noStartPageSentence(const std::string& menuFolder)
{
    std::string folder = menuFolder;
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        folder = "/";
    return "There is no menu here: the start page \"" + std::string(kStartPageFileName) + "\" is not in " + folder
        + ". A menu is a folder that holds this program, its start page and whatever the page links to. "
          "How to make one: \"man qvzmenu\", or the guide for menu authors, "
          "/usr/share/doc/qvzmenu/authoring.md.";
}

// What the standard error box says when the view has no web engine.
std::string noWebEngineText(const std::string& reason)
{
    return "The menu cannot be shown in its window: WebKitGTK 4.1 is not installed (" + reason
        + "). Install the package libwebkit2gtk-4.1-0 (Debian, Ubuntu), webkit2gtk4.1 (Fedora) or "
          "webkit2gtk-4.1 (Arch). Meanwhile the menu has opened in your web browser.";
}
}

MenuWindow::MenuWindow(platform::Platform platform, platform::EventSink& events, Clock clock)
    : m_platform(platform)
    , m_window(platform.application.createMainWindow())
    , m_clock(std::move(clock))
    , m_player(m_window->mediaPlayer(), platform.files, platform.application)
    , m_music(platform.files, platform.application, m_player, m_window->soundBox(), platform.musicClaim,
          platform.readAhead)
{
    m_window->setClientSize(design::kMainWindowSize.width, design::kMainWindowSize.height);
    // The frame has no system border at run time, so its outer size is the
    // designed client size until applySettings says otherwise.
    m_outerWidth = design::kMainWindowSize.width;
    m_outerHeight = design::kMainWindowSize.height;
    m_window->setFrameLayout(design::frameLayout());
    m_window->setFrameLook(builtInLook(UIStyle::DeepBlue));
    m_window->setStatusLook(builtInLook(UIStyle::DeepBlue));
    m_window->onShown([this] { showStartPage(); });
    m_window->onDestroyed([this] { release(); });
    m_window->contentView().onBeforeNavigate(
        [this](const platform::Navigation& navigation, bool& cancel) { decideNavigation(navigation, cancel); });
    auto& popupMenu = m_window->popupMenu();
    popupMenu.setStyle(design::kShortcutMenuStyle);
    popupMenu.setItems({
        { design::kExitCaption, [this] { onExitChosen(); } },
        { design::kSeparator, nullptr },
        { design::kHomePageCaption, [this] { onHomePageChosen(); } },
    });
    platform::CheckBox& soundBox = m_window->soundBox();
    soundBox.setCaption(design::kSoundBoxCaption);
    soundBox.setChecked(design::kSoundBoxTicked);
    m_player.onNotify([this](music::NotifyValue value) { m_music.onPlayerNotice(value); });
    soundBox.onClick([this] { m_music.onSoundBoxClicked(); });
    events.dispatch([this] { applySettings(); });
}

void MenuWindow::applySettings()
{
    // Each step reads its setting from the file again rather than once for
    // all: the size twice, scin once for every style compared. The reader
    // keeps no copy that could differ from the file, and the steps keep the
    // order and the number of reads the window has always made (the tests
    // hold them to it); autorun.inf is a few hundred bytes, in the page cache
    // after the first read.
    SettingsReader settings(m_platform.files, settingsPath(m_platform.files));

    m_window->setTitle(readSetting(settings, form::kCaption));

    // On Windows the maximise command is posted and runs once the loop has
    // shown the window; the platform keeps that order.
    if (sizeFor(readSetting(settings, form::kSize)) == WindowSize::Maximised)
        m_window->maximizeWhenShown();

    if (sizeFor(readSetting(settings, form::kSize)) == WindowSize::Custom) {
        m_outerWidth = readSetting(settings, form::kCustomWidth);
        m_outerHeight = readSetting(settings, form::kCustomHeight);
        resizeWithinMinimum();
    }

    // Every row reads the setting afresh; a value names at most one row.
    for (const auto& row : kSkinNames) {
        if (skinFor(readSetting(settings, form::kScin)) == row.style) {
            applyUIStyle(row.style);
            if (row.style == UIStyle::FromThemeFile)
                loadFileTheme(launchFile(m_platform.files, kThemeFileName));
        }
    }

    m_music.musicStage(settings);
}

void MenuWindow::applyUIStyle(UIStyle style)
{
    m_uiStyle = style;
    m_minimumSize = minimumSize(style);
    // The frame alone takes the style: the status strip and the shortcut
    // menu (and the window menu, drawn as the shortcut menu is) stay DeepBlue.
    m_window->setFrameLook(builtInLook(style));
    resizeWithinMinimum();
}

void MenuWindow::loadFileTheme(const std::string& path)
{
    std::optional<Theme> theme = readThemeFile(m_platform.files, path, launchFolder(m_platform.files));
    if (!theme)
        return;
    m_minimumSize = theme->minimum;
    m_window->setFrameLook(theme->look);
    // The strip stays DeepBlue but for the colours the theme gives it with
    // "status-face" and "status-line"; the others are DeepBlue's already.
    platform::FrameLook strip = builtInLook(UIStyle::DeepBlue);
    strip.statusFace = theme->look.statusFace;
    strip.statusLine = theme->look.statusLine;
    m_window->setStatusLook(strip);
    resizeWithinMinimum();
}

void MenuWindow::resizeWithinMinimum()
{
    m_window->setOuterSize(std::max(m_outerWidth, m_minimumSize.width), std::max(m_outerHeight, m_minimumSize.height));
}

void MenuWindow::showStartPage()
{
    platform::ContentView& view = m_window->contentView();
    if (std::optional<std::string> reason = view.unavailableReason()) {
        // Without a web engine the user still reaches the menu: the desktop's
        // browser shows the start page, and the window says where it went and
        // can hand it on again. The error box comes last, so the page is on
        // its way while the box waits for the user.
        openStartPageInBrowser();
        view.showFallback(kMenuInBrowserSentence, kOpenMenuAgainCaption, [this] { openStartPageInBrowser(); });
        throw std::runtime_error(noWebEngineText(*reason));
    }
    std::string startPage = launchFile(m_platform.files, kStartPageFileName);
    if (!m_platform.files.fileExists(startPage)) {
        view.showFallback(noStartPageSentence(launchFolder(m_platform.files)), kCloseCaption, [this] { m_window->close(); });
        return;
    }
    view.installRightClickFilter();
    m_rightClickFilterOn = true;
    showPage(startPage);
}

void MenuWindow::showPage(const std::string& path)
{
    m_programPage = path;
    m_window->contentView().navigate(path);
}

void MenuWindow::openStartPageInBrowser()
{
    openWithDesktop(launchFile(m_platform.files, kStartPageFileName), launchFolder(m_platform.files));
}

void MenuWindow::openWithDesktop(const std::string& linkText, const std::string& menuFolder)
{
    // A document or address that fails to open does nothing visible; a
    // program that cannot start throws, and the error box says why.
    if (handToDesktop(m_platform.shell, m_platform.files, linkText, menuFolder) == platform::ShellOutcome::NoAssociation)
        m_platform.shell.openWith(linkText);
}

void MenuWindow::release()
{
    if (m_rightClickFilterOn) {
        m_window->contentView().removeRightClickFilter();
        m_rightClickFilterOn = false;
    }
    // The music ends with the window, not when the program gets round to
    // destroying the player.
    m_player.close();
}

void MenuWindow::decideNavigation(const platform::Navigation& navigation, bool& cancel)
{
    const std::string& linkText = navigation.address;
    std::string menuFolder = launchFolder(m_platform.files);
    LinkDecision decision = isProgramNavigationTo(navigation, m_programPage) ? LinkDecision::ShowInView
                                                                             : decideLink(navigation, menuFolder);
    if (decision == LinkDecision::OpenWithShellWhenRateAllows) {
        bool allowed = m_handOffLimiter.allow(m_clock(), navigation.userGesture);
        decision = allowed ? LinkDecision::OpenWithShell : LinkDecision::Refuse;
    } else if (decision == LinkDecision::OpenWithShellOncePerGesture) {
        bool allowed = m_handOffLimiter.firstOfGesture(navigation.userGesture);
        decision = allowed ? LinkDecision::OpenWithShell : LinkDecision::Refuse;
    }
    switch (decision) {
    case LinkDecision::ShowInView:
        // A page a Windows-written menu links in other letter case is shown
        // from the file that is there. The view is sent there once this
        // navigation has been refused, not from inside its decision.
        if (std::optional<std::string> page = pageInOtherCase(m_platform.files, linkText)) {
            cancel = true;
            m_platform.application.post([self = std::weak_ptr<MenuWindow*>(m_self), path = *page] {
                if (auto form = self.lock())
                    (*form)->showPage(path);
            });
        }
        break;
    case LinkDecision::OpenWithShell:
        // Cancelled first: a program that may not start throws.
        cancel = true;
        openWithDesktop(linkText, menuFolder);
        break;
    case LinkDecision::OpenWithShellWhenRateAllows:
    case LinkDecision::OpenWithShellOncePerGesture:
    case LinkDecision::Refuse:
        cancel = true;
        break;
    }
    silenceOnMp3Link(linkText);
}

void MenuWindow::silenceOnMp3Link(const std::string& linkText)
{
    if (isMusicLink(linkText))
        m_music.silence();
}

void MenuWindow::onExitChosen()
{
    m_window->close();
}

void MenuWindow::onHomePageChosen()
{
    handToDesktop(m_platform.shell, m_platform.files, kHomePage, {});
}

}
