#include "mainwindow/LinkPolicy.h"

#include <cctype>
#include <optional>

namespace qvz {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    digit = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

// The path of a local address with its percent escapes decoded, or an empty
// string when it names no local path (another host, a broken escape).
std::string localPath(std::string_view address)
{
    if (address.starts_with('/'))
        return std::string(address);
    constexpr std::string_view scheme = "file://";
    if (!startsWithIgnoringCase(address, scheme))
        return {};
    std::string_view rest = address.substr(scheme.size());
    // "file:///path" has an empty host; "file://localhost/path" names this
    // machine too. Any other host is not the local disc.
    constexpr std::string_view localhost = "localhost";
    if (startsWithIgnoringCase(rest, localhost))
        rest.remove_prefix(localhost.size());
    if (!rest.starts_with('/'))
        return {};
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size())
            return {};
        int high = hexValue(rest[i + 1]);
        int low = hexValue(rest[i + 2]);
        if (high < 0 || low < 0)
            return {};
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

bool climbsOut(std::string_view path)
{
    // "." and ".." segments, which WebKit would have resolved, appear only in
    // a crafted address; such an address is never taken to be inside.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool isProgram(platform::FileSystem& files, const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos || !files.canExecute(path))
        return false;
    std::optional<std::string> head = platform::readFileHead(files, path, 4);
    return head && (head->starts_with("\x7f" "ELF") || head->starts_with("#!"));
}

}

std::string linkExtension(std::string_view linkText)
{
    auto dot = linkText.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string_view extension = linkText.substr(dot);
    if (extension.find_first_of("\\:") != std::string_view::npos)
        return {};
    return std::string(extension);
}

bool isLocalAddress(std::string_view address)
{
    return address.starts_with('/') || startsWithIgnoringCase(address, "file:");
}

bool isInsideFolder(std::string_view address, std::string_view menuFolder)
{
    if (menuFolder.empty() || !menuFolder.ends_with('/'))
        return false;
    std::string path = localPath(address);
    if (path.empty() || path.find('\0') != std::string::npos || climbsOut(path))
        return false;
    return path.size() > menuFolder.size() && path.starts_with(menuFolder);
}

platform::ShellOutcome handToDesktop(platform::Shell& shell, platform::FileSystem& files, const std::string& target,
    const std::string& directory)
{
    std::string path = localPath(target);
    if (isProgram(files, path))
        return shell.startProgram(path, directory);
    return shell.open(target);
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
    return navigation.shownPage;
}

LinkDecision decideLink(const platform::Navigation& navigation, std::string_view menuFolder)
{
    const std::string& address = navigation.address;
    bool isPage = linkExtension(address) == kPageExtension;
    // The program's own navigations (no initiator) and those of the menu's
    // pages are trusted; pages from anywhere else are not.
    std::string initiator = initiatorOf(navigation);
    bool fromProgram = initiator.empty();
    bool trusted = fromProgram || isInsideFolder(initiator, menuFolder);

    if (!trusted && isLocalAddress(address))
        return isPage && isInsideFolder(address, menuFolder) ? LinkDecision::ShowInView : LinkDecision::Refuse;
    if (isPage)
        return LinkDecision::ShowInView;
    if (fromProgram)
        return LinkDecision::OpenWithShell;
    if (trusted)
        return LinkDecision::OpenWithShellWhenRateAllows;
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
