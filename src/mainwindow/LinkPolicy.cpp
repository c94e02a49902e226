#include "mainwindow/LinkPolicy.h"

#include "platform/AsciiText.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace qvz {

namespace {

// The path of a local address with its percent escapes decoded, or an empty
// string when it names no local path (another host, a broken escape).
std::string localPath(std::string_view address)
{
    if (address.starts_with('/'))
        return std::string(address);
    constexpr std::string_view scheme = "file://";
    if (!startsWithIgnoringAsciiCase(address, scheme))
        return {};
    std::string_view rest = address.substr(scheme.size());
    // "file:///path" has an empty host; "file://localhost/path" names this
    // machine too. Any other host is not the local disc.
    constexpr std::string_view localhost = "localhost";
    if (startsWithIgnoringAsciiCase(rest, localhost))
        rest.remove_prefix(localhost.size());
    if (!rest.starts_with('/'))
        return {};
    return percentDecoded(rest.substr(0, rest.find_first_of("?#")), BrokenEscape::Refused).value_or("");
}

// The interpreter line of a script is read as the kernel reads it: at most
// this many bytes, the interpreter up to the first blank, and whatever
// follows it, trimmed, as one argument.
constexpr size_t kInterpreterLineLimit = 256;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The interpreter and its argument from a "#!" line; empty when the line
// names none. A carriage return before the line's end (a script saved on
// Windows) is not part of the argument or the interpreter's name.
std::vector<std::string> interpreterLine(std::string_view head)
{
    head.remove_prefix(2);
    head = head.substr(0, head.find('\n'));
    if (head.ends_with('\r'))
        head.remove_suffix(1);
    while (!head.empty() && isBlank(head.front()))
        head.remove_prefix(1);
    while (!head.empty() && isBlank(head.back()))
        head.remove_suffix(1);
    if (head.empty())
        return {};
    size_t blank = head.find_first_of(" \t");
    std::vector<std::string> command { std::string(head.substr(0, blank)) };
    if (blank != std::string_view::npos) {
        std::string_view argument = head.substr(blank);
        while (!argument.empty() && isBlank(argument.front()))
            argument.remove_prefix(1);
        command.emplace_back(argument);
    }
    return command;
}

// A press names the document that started a navigation when that document
// said it got the press; a blank frame that could not name its writer does not.
bool pressNamesItsDocument(const platform::Navigation& navigation)
{
    return navigation.userGesture != 0 && !navigation.pressedPage.empty()
        && !isFrameOwnDocument(navigation.pressedPage);
}

std::string fileName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

}

bool isLocalAddress(std::string_view address)
{
    if (address.starts_with('/'))
        return true;
    if (schemeOf(address) != "file")
        return false;
    // "file:/path" and "file:///path" have no host; "file://localhost/path"
    // names this machine. GIO and WebKit would read any other host's path
    // from this disc.
    std::string_view rest = address.substr(std::string_view("file:").size());
    if (!rest.starts_with("//"))
        return true;
    rest.remove_prefix(2);
    constexpr std::string_view localhost = "localhost";
    if (startsWithIgnoringAsciiCase(rest, localhost))
        rest.remove_prefix(localhost.size());
    return rest.empty() || rest.starts_with('/');
}

bool isWebAddress(std::string_view address)
{
    std::string scheme = schemeOf(address);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool isFrameOwnDocument(std::string_view address)
{
    return address == "about:blank" || address == "about:srcdoc";
}

bool isInsideFolder(std::string_view address, std::string_view menuFolder)
{
    if (menuFolder.empty() || !menuFolder.ends_with('/'))
        return false;
    std::string path = localPath(address);
    // "." and ".." segments, which WebKit would have resolved, appear only in
    // a crafted address; such an address is never taken to be inside.
    if (path.empty() || path.find('\0') != std::string::npos || hasDotSegment(path))
        return false;
    return path.size() > menuFolder.size() && path.starts_with(menuFolder);
}

std::optional<std::vector<std::string>> programCommand(platform::FileSystem& files, const std::string& path,
    std::string_view menuFolder)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::optional<std::string> head = platform::readFileHead(files, path, kInterpreterLineLimit);
    if (!head)
        return std::nullopt;
    bool elf = head->starts_with("\x7f" "ELF");
    bool script = head->starts_with("#!");
    if (!elf && !script)
        return std::nullopt;
    if (files.canExecute(path))
        return std::vector<std::string> { path };
    if (!isInsideFolder(path, menuFolder))
        return std::nullopt;
    // The execute bit is missing (for a FAT stick or a plain disc, on every
    // file), or the medium refuses programs. Its owner's refusal stands, and
    // is said, because the link would otherwise do nothing at all.
    if (!files.allowsPrograms(path))
        throw std::runtime_error("Cannot start \"" + fileName(path)
            + "\": the medium does not allow programs to run (mounted noexec).");
    if (script) {
        std::vector<std::string> command = interpreterLine(*head);
        if (command.empty())
            return std::nullopt;
        command.push_back(path);
        return command;
    }
    for (std::string_view loader : kDynamicLoaders) {
        if (files.fileExists(std::string(loader)))
            return std::vector<std::string> { std::string(loader), path };
    }
    return std::nullopt;
}

platform::ShellOutcome handToDesktop(platform::Shell& shell, platform::FileSystem& files, const std::string& target,
    const std::string& menuFolder)
{
    std::string handed = target;
    std::string path = localPath(target);
    if (!path.empty() && path.find('\0') == std::string::npos) {
        if (std::optional<std::string> found = platform::resolveWindowsCase(files, path); found && *found != path) {
            path = *found;
            handed = *found;
        }
    }
    if (std::optional<std::vector<std::string>> command = programCommand(files, path, menuFolder))
        return shell.startProgram(*command, menuFolder);
    return shell.open(handed);
}

std::optional<std::string> pageInOtherCase(platform::FileSystem& files, std::string_view address)
{
    if (linkExtension(address) != kPageExtension)
        return std::nullopt;
    std::string path = localPath(address);
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::optional<std::string> found = platform::resolveWindowsCase(files, path);
    if (!found || *found == path)
        return std::nullopt;
    return found;
}

bool isProgramNavigationTo(const platform::Navigation& navigation, std::string_view path)
{
    return navigation.cause == platform::NavigationCause::Program && !path.empty()
        && localPath(navigation.address) == path;
}

std::string initiatorOf(const platform::Navigation& navigation)
{
    switch (navigation.cause) {
    case platform::NavigationCause::Program:
        return {};
    case platform::NavigationCause::Redirect:
        return navigation.redirectedFrom;
    case platform::NavigationCause::Page:
        break;
    }
    if (pressNamesItsDocument(navigation))
        return navigation.pressedPage;
    return navigation.shownPage;
}

bool startedByMenuPage(const platform::Navigation& navigation, std::string_view menuFolder)
{
    std::string initiator = initiatorOf(navigation);
    if (!isInsideFolder(initiator, menuFolder))
        return false;
    if (navigation.cause != platform::NavigationCause::Page || pressNamesItsDocument(navigation))
        return true;
    // Without a press that names its document, any frame of the page may have
    // started the navigation: a page from elsewhere in a frame of a menu page
    // is no menu page.
    return std::ranges::all_of(navigation.framePages,
        [&](const std::string& page) { return isFrameOwnDocument(page) || isInsideFolder(page, menuFolder); });
}

LinkDecision decideLink(const platform::Navigation& navigation, std::string_view menuFolder)
{
    const std::string& address = navigation.address;
    // A frame's blank or inline document loads inside the frame; followed
    // as a link (a press asked for it), it would only blank the menu, and the
    // desktop has nothing to open it with.
    if (isFrameOwnDocument(address))
        return navigation.userGesture == 0 ? LinkDecision::ShowInView : LinkDecision::Refuse;
    if (schemeOf(address) == "about")
        return LinkDecision::Refuse;
    bool isPage = linkExtension(address) == kPageExtension;
    bool isLocal = isLocalAddress(address);
    // A "file:" address of another host would be read from this disc.
    bool shownHere = isPage && (isLocal || schemeOf(address) != "file");
    // The program's own navigations (no initiator) and those of the menu's
    // pages are trusted; pages from anywhere else are not.
    bool fromProgram = initiatorOf(navigation).empty();
    bool trusted = fromProgram || startedByMenuPage(navigation, menuFolder);

    if (!trusted && isLocal)
        return isPage && isInsideFolder(address, menuFolder) ? LinkDecision::ShowInView : LinkDecision::Refuse;
    if (shownHere)
        return LinkDecision::ShowInView;
    if (fromProgram)
        return LinkDecision::OpenWithShell;
    if (trusted)
        return LinkDecision::OpenWithShellWhenRateAllows;
    if (!isWebAddress(address))
        return LinkDecision::Refuse;
    return navigation.userGesture != 0 ? LinkDecision::OpenWithShellOncePerGesture : LinkDecision::Refuse;
}

bool HandOffLimiter::firstOfGesture(std::uint64_t userGesture)
{
    if (userGesture == 0 || userGesture == m_lastGesture)
        return false;
    m_lastGesture = userGesture;
    return true;
}

bool HandOffLimiter::allow(Clock::time_point now, std::uint64_t userGesture)
{
    if (firstOfGesture(userGesture))
        return true;
    if (!m_started) {
        m_started = true;
        m_refilledAt = now;
    }
    if (now > m_refilledAt) {
        auto gained = (now - m_refilledAt) / kRefillInterval;
        if (m_tokens + gained >= kBurst) {
            m_tokens = kBurst;
            m_refilledAt = now;
        } else {
            m_tokens += static_cast<int>(gained);
            m_refilledAt += gained * kRefillInterval;
        }
    }
    if (m_tokens == 0)
        return false;
    --m_tokens;
    return true;
}

}
