#include "mainwindow/LinkPolicy.h"

#include "platform/AsciiText.h"

#include <algorithm>
#include <cstdint>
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

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An unsigned field of an ELF header, in the file's byte order.
std::optional<std::uint64_t> elfField(std::string_view head, size_t offset, size_t size, bool bigEndian)
{
    if (offset > head.size() || size > head.size() - offset)
        return std::nullopt;
    std::uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        auto byte = static_cast<unsigned char>(head[offset + (bigEndian ? i : size - 1 - i)]);
        value = value << 8 | byte;
    }
    return value;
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

std::optional<InterpreterLine> interpreterLine(std::string_view head)
{
    if (!head.starts_with("#!"))
        return std::nullopt;
    size_t end = head.substr(0, kInterpreterLineLimit).find('\n');
    if (end == std::string_view::npos && head.size() > kInterpreterLineLimit)
        return InterpreterLine { {}, true };
    std::string_view line = head.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
    bool windowsLineEnd = line.ends_with('\r');
    if (windowsLineEnd)
        line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty())
        return InterpreterLine { {}, false, windowsLineEnd };
    size_t blank = line.find_first_of(" \t");
    InterpreterLine result { { std::string(line.substr(0, blank)) }, false, windowsLineEnd };
    if (blank != std::string_view::npos)
        result.command.emplace_back(trimmed(line.substr(blank)));
    return result;
}

std::optional<std::string> elfInterpreter(std::string_view head)
{
    if (!head.starts_with("\x7f" "ELF") || head.size() < 6)
        return std::nullopt;
    bool wide = head[4] == 2;
    bool bigEndian = head[5] == 2;
    auto field = [&](size_t offset, size_t size) { return elfField(head, offset, size, bigEndian); };
    // e_phoff, e_phentsize, e_phnum; then per header p_type, p_offset, p_filesz.
    auto tableAt = field(wide ? 32 : 28, wide ? 8 : 4);
    auto entrySize = field(wide ? 54 : 42, 2);
    auto entries = field(wide ? 56 : 44, 2);
    if (!tableAt || !entrySize || !entries)
        return std::nullopt;
    constexpr std::uint64_t kInterpreterSegment = 3;
    for (std::uint64_t i = 0; i < *entries; ++i) {
        std::uint64_t entry = *tableAt + i * *entrySize;
        if (entry >= head.size())
            return std::nullopt;
        if (field(entry, 4) != kInterpreterSegment)
            continue;
        auto offset = field(entry + (wide ? 8 : 4), wide ? 8 : 4);
        auto size = field(entry + (wide ? 32 : 16), wide ? 8 : 4);
        if (!offset || !size || *offset >= head.size() || *size > head.size() - *offset)
            return std::nullopt;
        std::string_view name = head.substr(*offset, *size);
        name = name.substr(0, name.find('\0'));
        if (name.empty() || !name.starts_with('/'))
            return std::nullopt;
        return std::string(name);
    }
    return std::nullopt;
}

std::optional<std::string> elfOtherMachine(std::string_view head)
{
    if (!head.starts_with("\x7f" "ELF") || head.size() < 20)
        return std::nullopt;
    auto machine = elfField(head, 18, 2, head[5] == 2);
    // e_machine values, as the ELF header numbers the kinds of computer.
    struct Kind {
        std::uint64_t machine;
        const char* words;
    };
    static constexpr Kind kKinds[] {
        { 3, "32-bit x86" }, { 62, "x86-64" }, { 40, "32-bit ARM" }, { 183, "64-bit ARM" }, { 8, "MIPS" },
        { 20, "32-bit PowerPC" }, { 21, "64-bit PowerPC" }, { 22, "IBM Z" }, { 2, "SPARC" }, { 43, "64-bit SPARC" },
        { 243, "RISC-V" }, { 258, "LoongArch" },
    };
    // On a computer this does not name, every program is left to the system.
#if defined(__x86_64__)
    static constexpr std::uint64_t kRunsHere[] { 62, 3 };
#elif defined(__i386__)
    static constexpr std::uint64_t kRunsHere[] { 3 };
#elif defined(__aarch64__)
    static constexpr std::uint64_t kRunsHere[] { 183, 40 };
#elif defined(__arm__)
    static constexpr std::uint64_t kRunsHere[] { 40 };
#else
    static constexpr std::uint64_t kRunsHere[] { 0 };
    return std::nullopt;
#endif
    if (!machine || std::ranges::find(kRunsHere, *machine) != std::end(kRunsHere))
        return std::nullopt;
    auto kind = std::ranges::find(kKinds, *machine, &Kind::machine);
    if (kind == std::end(kKinds))
        return std::nullopt;
    return std::string(kind->words);
}

std::optional<ProgramLaunch> programLaunch(platform::FileSystem& files, const std::string& path,
    std::string_view menuFolder)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::optional<std::string> head = platform::readFileHead(files, path, kElfHeadBytes);
    if (!head)
        return std::nullopt;
    std::optional<InterpreterLine> line = interpreterLine(std::string_view(*head).substr(0, kInterpreterLineLimit + 1));
    bool elf = head->starts_with("\x7f" "ELF");
    if (!elf && !line)
        return std::nullopt;
    ProgramLaunch launch;
    launch.kind = elf ? ProgramLaunch::Kind::Elf : ProgramLaunch::Kind::Script;
    launch.executeBit = files.canExecute(path);
    launch.direct = { path };
    bool inside = isInsideFolder(path, menuFolder);
    // A program outside the menu folder starts only as the system would
    // start it; without its execute bit it is a document. So is a "#!" line
    // that names nothing, which no system starts.
    if (!inside)
        return launch.executeBit ? std::optional(launch) : std::nullopt;
    if (line && line->command.empty() && !line->tooLong)
        return launch.executeBit ? std::optional(launch) : std::nullopt;
    // Its owner's refusal stands, and is said, because the link would
    // otherwise do nothing at all.
    launch.noexecMedium = !files.allowsPrograms(path);
    if (std::optional<std::string> other = elf ? elfOtherMachine(*head) : std::nullopt) {
        launch.otherMachine = *other;
        launch.noFallback = "it is a program for another kind of computer (" + *other + ")";
    } else if (line) {
        launch.fallback = line->command;
        launch.windowsLineEnd = line->windowsLineEnd;
        if (line->tooLong)
            launch.noFallback = "its first line is longer than " + std::to_string(kInterpreterLineLimit) + " characters";
    } else if (std::optional<std::string> loader = elfInterpreter(*head)) {
        launch.fallback = { *loader };
    } else {
        for (std::string_view known : kDynamicLoaders) {
            if (files.fileExists(std::string(known))) {
                launch.fallback = { std::string(known) };
                break;
            }
        }
        if (launch.fallback.empty())
            launch.noFallback = "this system has no dynamic loader for it";
    }
    if (!launch.fallback.empty())
        launch.fallback.push_back(path);
    return launch;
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
    std::optional<ProgramLaunch> launch = programLaunch(files, path, menuFolder);
    if (!launch)
        return shell.open(handed);
    std::string cannot = "Cannot start \"" + fileName(path) + "\": ";
    if (launch->noexecMedium)
        throw std::runtime_error(cannot + "the medium does not allow programs to run (mounted noexec).");
    platform::ProgramStart direct = shell.startProgram(launch->direct, menuFolder);
    if (direct.outcome == platform::ShellOutcome::Started)
        return direct.outcome;
    if (launch->fallback.empty()) {
        std::string why = launch->noFallback.empty() ? direct.reason : direct.reason + ", and " + launch->noFallback;
        throw std::runtime_error(cannot + why + ".");
    }
    platform::ProgramStart fallback = shell.startProgram(launch->fallback, menuFolder);
    if (fallback.outcome == platform::ShellOutcome::Started)
        return fallback.outcome;
    const std::string& through = launch->fallback.front();
    if (fallback.outcome == platform::ShellOutcome::NotFound) {
        bool script = launch->kind == ProgramLaunch::Kind::Script;
        throw std::runtime_error(cannot + (script ? "its interpreter \"" : "its dynamic loader \"") + through
            + "\" is not on this system.");
    }
    throw std::runtime_error("Cannot start \"" + fileName(path) + "\" through \"" + through + "\": " + fallback.reason + ".");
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
