// The check of the pages reachable from the start page and of their links:
// each link is taken where the launcher's view takes it, and the launcher's
// own link policy says what happens to it.

#include "check/CheckContext.h"

#include "check/PageLinks.h"
#include "mainwindow/LinkPolicy.h"
#include "platform/AsciiText.h"
#include "settings/LinkText.h"
#include "settings/MenuFolder.h"

#include <algorithm>
#include <deque>
#include <set>

namespace qvz::check {

namespace {

// A page longer than this is checked only this far.
constexpr size_t kMaxPageBytes = size_t { 8 } << 20;

// Paths that only exist on the machine a menu was made on.
bool isAuthorMachinePath(std::string_view path)
{
    return isDriveLetterPath(path) || path.starts_with("/home/") || path.starts_with("/Users/")
        || path.starts_with("/root/");
}

// Where a link leads, as the view reports it.
struct LinkTarget {
    // The address the view navigates to.
    std::string address;
    // The local file's path as spelt, or "" for an address that is not local.
    std::string path;

    bool local() const { return !path.empty(); }
};

// One link of one page.
class LinkCheck {
public:
    LinkCheck(CheckContext& context, const PageLink& link, const std::string& page)
        : m(context)
        , m_link(link)
        , m_target(link.target)
        , m_page(page)
        , m_file(context.relative(page))
    {
    }

    // Checks the link; gives the page it leads to when the view shows one.
    std::optional<std::string> run()
    {
        if (m_target.empty() || m_target.front() == '#') {
            say("stays on the page");
            return std::nullopt;
        }
        std::string scheme = schemeOf(m_target);
        if (scheme == "javascript") {
            say("runs a script in the page");
            return std::nullopt;
        }
        std::optional<LinkTarget> target = resolve(scheme);
        if (!target) {
            warn(Severity::Error, "an absolute path into the machine the menu was made on: it is not there on any other machine");
            say("nothing (a path on the author's machine)");
            return std::nullopt;
        }
        std::optional<std::string> found = target->local() ? findLocal(*target) : std::nullopt;
        if (!m_link.navigates) {
            say(found || !target->local() ? "loaded by the page" : "missing");
            return std::nullopt;
        }
        if (isMusicLink(target->address) && m.form.music)
            m.report.add(m_file, m_link.line, Severity::Note,
                quoted(m_target) + ": an .mp3 link stops the background music for good");
        return follow(*target, found);
    }

private:
    void say(const std::string& what)
    {
        m.action("  " + m_file + ":" + std::to_string(m_link.line) + ": " + m_target + " -> " + what);
    }

    void warn(Severity severity, const std::string& text)
    {
        m.report.add(m_file, m_link.line, severity, quoted(m_target) + ": " + text);
    }

    // The address the view reports for the link; nothing for a path that
    // only exists on the machine the menu was made on.
    std::optional<LinkTarget> resolve(const std::string& scheme) const
    {
        if (isDriveLetterPath(m_target))
            return std::nullopt;
        if (!scheme.empty() && scheme != "file")
            return LinkTarget { m_target, {} };
        std::string reference = scheme == "file" ? m_target.substr(5) : m_target;
        // The view reads "\" as "/" in a local address, as browsers do.
        std::replace(reference.begin(), reference.end(), '\\', '/');
        if (scheme == "file" && reference.starts_with("//"))
            reference = reference.substr(reference.find('/', 2) == std::string::npos ? 2 : reference.find('/', 2));
        size_t suffixAt = reference.find_first_of("?#");
        std::string suffix = suffixAt == std::string::npos ? "" : reference.substr(suffixAt);
        std::string decoded = *percentDecoded(reference.substr(0, suffixAt), BrokenEscape::Kept);
        // "file:///C:/menu/x.pdf" and "/home/author/menu/x.pdf".
        if (decoded.starts_with('/') && (isAuthorMachinePath(decoded) || isDriveLetterPath(decoded.substr(1))))
            return std::nullopt;
        std::string pageFolder = m_page.substr(0, m_page.rfind('/') + 1);
        std::string path = normalisedPath(decoded.starts_with('/') ? decoded : pageFolder + decoded);
        return LinkTarget { fileUri(path) + suffix, path };
    }

    // The local file the launcher opens for the link, with what is wrong
    // with where it lies.
    std::optional<std::string> findLocal(const LinkTarget& target)
    {
        if (!isInsideFolder(target.address, m.folder))
            warn(Severity::Warning, "leads outside the menu folder, which a disc or stick does not carry");
        std::optional<std::string> found = m.locate(target.path, m_file, m_link.line, "the target");
        if (!found)
            warn(Severity::Error, "the target " + quoted(m.relative(target.path)) + " is not there");
        return found;
    }

    // What the launcher's link policy does with a click on the link.
    std::optional<std::string> follow(const LinkTarget& target, const std::optional<std::string>& found)
    {
        platform::Navigation navigation { target.address, fileUri(m_page), 1, platform::NavigationCause::Page };
        switch (decideLink(navigation, m.folder)) {
        case LinkDecision::ShowInView:
            say("shown in the view");
            return target.local() ? found : std::nullopt;
        case LinkDecision::Refuse:
            say("refused");
            return std::nullopt;
        case LinkDecision::OpenWithShell:
        case LinkDecision::OpenWithShellWhenRateAllows:
        case LinkDecision::OpenWithShellOncePerGesture:
            break;
        }
        std::string extension = linkExtension(target.address);
        if (target.local() && equalsIgnoringAsciiCase(extension.substr(0, std::min<size_t>(extension.size(), 4)), kPageExtension))
            warn(Severity::Warning, "its extension " + quoted(extension)
                    + " is not exactly '.htm', so the page is handed to the desktop's web browser instead of shown in the menu");
        if (target.local() && !found) {
            say("handed to the desktop, which finds nothing");
            return std::nullopt;
        }
        handOff(target, found);
        return std::nullopt;
    }

    // What the desktop does with the link: run it as a program or open it.
    void handOff(const LinkTarget& target, const std::optional<std::string>& found)
    {
        if (target.local()) {
            if (std::optional<ProgramLaunch> launch = programLaunch(m.files, *found, m.folder)) {
                reportProgram(*found, *launch);
                return;
            }
            std::string head = platform::readFileHead(m.files, *found, 4).value_or("");
            if (head.starts_with("#!") || head.starts_with("\x7f" "ELF"))
                warn(Severity::Warning, "a program outside the menu folder without its execute bit: the desktop opens it as a document instead of running it");
        }
        std::string description = m.desktop ? m.desktop->describeOpening(target.local() ? *found : target.address) : std::string();
        say("handed to the desktop" + (description.empty() ? std::string() : " (" + description + ")"));
    }

    // What the launcher does with a program: the system starts it by its
    // execute bit, or the launcher starts it through its interpreter or the
    // dynamic loader, or it shows an error box.
    void reportProgram(const std::string& path, const ProgramLaunch& launch)
    {
        if (launch.noexecMedium) {
            say("nothing runs (the medium is mounted noexec)");
            warn(Severity::Error, "the launcher shows the error box \"Cannot start \"" + path.substr(path.rfind('/') + 1)
                    + "\": the medium does not allow programs to run (mounted noexec).\"");
            return;
        }
        bool script = launch.kind == ProgramLaunch::Kind::Script;
        std::string through = launch.fallback.empty() ? std::string()
            : (script ? "its interpreter " : "the dynamic loader ") + launch.fallback.front();
        if (!launch.fallback.empty() && !m.files.fileExists(launch.fallback.front())) {
            say("nothing runs (" + through + " is missing)");
            warn(Severity::Error, std::string(script ? "its interpreter " : "its dynamic loader ")
                    + quoted(launch.fallback.front()) + " is not on this system: the launcher shows an error box instead of running it");
            return;
        }
        if (!launch.otherMachine.empty()) {
            say("run as a program, directly, where the computer is of its kind (" + launch.otherMachine + ")");
            warn(Severity::Warning, "it is a program for another kind of computer (" + launch.otherMachine
                    + "): elsewhere the launcher shows an error box instead of running it");
            return;
        }
        if (launch.fallback.empty() && !launch.noFallback.empty()) {
            if (!launch.executeBit) {
                say("nothing runs (" + launch.noFallback + ")");
                warn(Severity::Error, "no execute bit, and " + launch.noFallback + ": the launcher shows an error box instead of running it");
                return;
            }
            say("run as a program, directly");
            warn(Severity::Warning, "where a medium keeps no execute bits (a FAT stick, a disc without Rock Ridge) it cannot start: "
                    + launch.noFallback);
            return;
        }
        if (launch.fallback.empty()) {
            say("run as a program, directly");
            return;
        }
        if (!launch.executeBit) {
            say("run through " + through + " (the file has no execute bit)");
            return;
        }
        if (launch.windowsLineEnd) {
            say("run through " + through + " (its first line ends in a Windows line end)");
            warn(Severity::Note, "its first line ends in a Windows line end (CR LF), which the system reads as part of the interpreter's name: only the launcher starts it, through "
                    + through + "; a file manager or a terminal cannot");
            return;
        }
        // It runs everywhere, so this is no fault of the menu; but the
        // author should know that a visitor's file manager will not run it
        // from such a medium.
        say("run as a program, directly");
        warn(Severity::Note, "a FAT stick or a disc without Rock Ridge keeps no execute bits: there the launcher runs it through "
                + through);
    }

    CheckContext& m;
    const PageLink& m_link;
    const std::string& m_target;
    const std::string& m_page;
    const std::string m_file;
};

// Checks one page's links; adds the pages they lead to whose files were not
// seen.
void checkPage(CheckContext& context, const std::string& page, std::deque<std::string>& queue, std::set<std::string>& seen)
{
    std::optional<std::string> html = platform::readFileHead(context.files, page, kMaxPageBytes);
    std::string file = context.relative(page);
    if (!html) {
        context.report.add(file, 0, Severity::Error, "the page cannot be read");
        return;
    }
    ++context.report.pages;
    context.action("Page " + file + ":");
    for (const PageLink& link : extractLinks(*html)) {
        ++context.report.links;
        // A page is known by the file it is, not by the way to it: a folder
        // linking back to one above it would make every page a new one at
        // each turn, until the path grows too long for the system.
        if (auto next = LinkCheck(context, link, page).run(); next && seen.insert(context.identity(*next)).second)
            queue.push_back(*next);
    }
}

}

void checkPages(CheckContext& context)
{
    std::string startPage(kStartPageFileName);
    std::optional<std::string> startPath = context.locate(context.folder + startPage, startPage, 0, "the start page");
    if (!startPath) {
        context.report.add(startPage, 0, Severity::Error, "the start page is not there: the window says there is no menu here");
        return;
    }
    std::deque<std::string> queue { *startPath };
    std::set<std::string> seen { context.identity(*startPath) };
    while (!queue.empty()) {
        std::string page = queue.front();
        queue.pop_front();
        checkPage(context, page, queue, seen);
    }
    Report& report = context.report;
    context.action("Pages: " + std::to_string(report.pages) + " reachable from " + startPage + ", with "
        + std::to_string(report.links) + (report.links == 1 ? " link" : " links"));
}

}
