// The link rules of the content view: which part of an address counts as its
// extension, which page started a navigation, what the main window does with
// each navigation, and which files the desktop starts rather than opens.

#include "fakes/FakeFileSystem.h"
#include "fakes/FakeShell.h"
#include "mainwindow/LinkPolicy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvz {
namespace {

// Table-driven tests of the content view's link policy, where each table pairs inputs with the
// expected answer and a loop feeds every row to a policy function, naming the row on failure. The
// rows fix how linkExtension cuts an extension, how decideLink picks a LinkDecision from the
// address, the initiator, the press counter, the frames and the menu folder, and how the text
// helpers decode escapes, read schemes, build file addresses and fold paths. HandOffLimiter gets a
// fresh object per row, so no row's count leaks into the next. The last tests drive handToDesktop
// through FakeShell and FakeFileSystem, using a built ELF image, and check the order of desktop
// calls and the text of the error it throws.
struct ExtensionRow {
    const char* name;
    const char* linkText;
    const char* extension;
};

const std::vector<ExtensionRow> kExtensions {
    { "windows-path", "D:\\menu\\setup.exe", ".exe" },
    { "file-uri-page", "file:///D:/menu/page2.htm", ".htm" },
    { "local-file-uri", "file:///media/disc/docs/manual.pdf", ".pdf" },
    { "host-with-final-slash", "https://www.example.org/", ".org/" },
    { "about-blank", "about:blank", "" },
    { "javascript-without-dot", "javascript:void(0)", "" },
    { "no-dot-at-all", "file:///media/disc/README", "" },
    { "query-is-ordinary", "file:///m/page2.htm?x=1", ".htm?x=1" },
    { "fragment-is-ordinary", "file:///m/page2.htm#top", ".htm#top" },
    { "backslash-after-dot", "C:\\my.folder\\readme", "" },
    { "colon-after-dot", "http://127.0.0.1:8080/", "" },
    { "colon-before-dot", "x:y.pdf", ".pdf" },
    { "port-then-page", "http://127.0.0.1:8080/remote.htm", ".htm" },
    { "last-dot-wins", "file:///m/archive.tar.gz", ".gz" },
    { "dot-in-folder-only", "file:///m/v1.2/start", ".2/start" },
    { "trailing-dot", "file:///m/odd.", "." },
    { "case-kept", "file:///m/PAGE2.HTM", ".HTM" },
    { "empty", "", "" },
};

TEST(LinkPolicy, ExtensionIsFromTheLastDotUnlessBackslashOrColonFollows)
{
    // Every row is checked even after a failure, and the message names the row and its text so the
    // failing case can be found in the table.
    for (const auto& row : kExtensions)
        EXPECT_EQ(linkExtension(row.linkText), row.extension) << row.name << ": " << row.linkText;
}

// One navigation and the decision expected for it; decideLink is called with kMenuFolder as the
// folder.
struct DecisionRow {
    const char* name;
    const char* address;
    // The page the navigation came from; empty means the program itself navigated, and the test
    // below then sets the Program cause.
    const char* initiator;
    // A press counter, not a flag: zero means no press and the limiter tests treat each new
    // nonzero value as a new press.
    std::uint64_t userGesture;
    LinkDecision expected;
};

// The menu folder keeps its final slash; the folder tests below show "/media/disc2/" does not
// count as inside a folder written this way.
constexpr const char* kMenuFolder = "/media/disc/";
// Empty initiator: the test turns it into NavigationCause::Program rather than Page.
constexpr const char* kProgram = "";
// A page directly in the menu folder.
constexpr const char* kStartPage = "file:///media/disc/qvz.htm";
// A page one folder below the menu folder, which still counts as a menu page in the frame tests.
constexpr const char* kSubfolderPage = "file:///media/disc/docs/more.htm";
// A page served over http from the loopback address; the rows treat it as a page from elsewhere.
constexpr const char* kWebPage = "http://127.0.0.1:8000/remote.htm";
// A local file outside the menu folder; the rows judge it like the web page, not like a menu page.
constexpr const char* kPageElsewhere = "file:///home/someone/found.htm";
// Shares the text "/media/disc" with the menu folder but not its final slash, so it is outside the
// folder.
constexpr const char* kSiblingFolderPage = "file:///media/disc2/qvz.htm";
// Any nonzero counter stands for a press; zero stands for a navigation no press started.
constexpr std::uint64_t kClicked = 1;
constexpr std::uint64_t kScripted = 0;

// Rows grouped by source. The program's own navigation shows a ".htm" address and hands anything
// else to the shell. From a menu page, only an address whose extension is exactly ".htm" shows
// (case, ".html", query or fragment all send it to the shell), and other addresses go to the shell
// under the rate limit, press or not. From a page elsewhere, only web and mail addresses leave,
// once per press; other schemes and files outside the menu folder are refused, while menu pages
// still show.
const std::vector<DecisionRow> kDecisions {
    { "program-opens-start-page", "file:///media/disc/qvz.htm", kProgram, kScripted, LinkDecision::ShowInView },
    { "program-opens-missing-extension", "file:///media/disc/qvz", kProgram, kScripted, LinkDecision::OpenWithShell },
    { "local-page-link", "file:///media/disc/page2.htm", kStartPage, kClicked, LinkDecision::ShowInView },
    { "upper-case-extension", "file:///media/disc/PAGE2.HTM", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    { "html-is-not-htm", "file:///media/disc/page2.html", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    { "page-with-query", "file:///media/disc/page2.htm?x=1", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    { "page-with-fragment", "file:///media/disc/page2.htm#top", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    { "document-from-local-page", "file:///media/disc/doc.pdf", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    { "document-by-script-from-local-page", "file:///media/disc/doc.pdf", kStartPage, kScripted,
        LinkDecision::OpenWithShellWhenRateAllows },
    { "document-by-script-from-subfolder-page", "file:///media/disc/doc.pdf", kSubfolderPage, kScripted,
        LinkDecision::OpenWithShellWhenRateAllows },
    { "plain-path-from-local-page", "/media/disc/setup.sh", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    { "web-page-from-local-page", kWebPage, kStartPage, kScripted, LinkDecision::ShowInView },
    { "web-site-from-local-page", "https://www.example.org/", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    { "web-site-by-script-from-local-page", "https://www.example.org/", kStartPage, kScripted,
        LinkDecision::OpenWithShellWhenRateAllows },
    { "mail-from-local-page", "mailto:someone@example.org", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    // A followed blank address would only blank the menu; the desktop has
    // nothing to open it with.
    { "about-blank-link-from-local-page", "about:blank", kStartPage, kClicked, LinkDecision::Refuse },
    { "about-blank-link-from-web-page", "about:blank", kWebPage, kClicked, LinkDecision::Refuse },
    { "other-about-address", "about:config", kStartPage, kScripted, LinkDecision::Refuse },
    // A frame's own document loads in the frame, with no press.
    { "blank-frame-of-local-page", "about:blank", kStartPage, kScripted, LinkDecision::ShowInView },
    { "inline-frame-of-local-page", "about:srcdoc", kStartPage, kScripted, LinkDecision::ShowInView },
    { "blank-frame-of-web-page", "about:blank", kWebPage, kScripted, LinkDecision::ShowInView },
    { "frame-document-from-local-page", "file:///media/disc/intro.pdf", kStartPage, kScripted,
        LinkDecision::OpenWithShellWhenRateAllows },
    // "file:" with another host names no file of this disc.
    { "other-host-page-from-local-page", "file://server/share/page2.htm", kStartPage, kClicked,
        LinkDecision::OpenWithShellWhenRateAllows },
    { "other-host-document-from-local-page", "file://server/share/doc.pdf", kStartPage, kClicked,
        LinkDecision::OpenWithShellWhenRateAllows },
    { "other-host-page-from-web-page", "file://server/media/disc/qvz.htm", kWebPage, kClicked, LinkDecision::Refuse },
    { "localhost-page-from-web-page", "file://localhost/media/disc/qvz.htm", kWebPage, kClicked,
        LinkDecision::ShowInView },
    // Pages from elsewhere hand over web and mail addresses, and nothing else.
    { "mail-from-web-page", "mailto:someone@example.org", kWebPage, kClicked, LinkDecision::OpenWithShellOncePerGesture },
    { "plain-web-site-from-web-page", "http://www.example.org/", kWebPage, kClicked,
        LinkDecision::OpenWithShellOncePerGesture },
    { "apt-from-web-page", "apt:xterm", kWebPage, kClicked, LinkDecision::Refuse },
    { "smb-from-web-page", "smb://server/share/setup.exe", kWebPage, kClicked, LinkDecision::Refuse },
    { "ssh-from-web-page", "ssh://server", kWebPage, kClicked, LinkDecision::Refuse },
    { "sftp-from-web-page", "sftp://server/file", kWebPage, kClicked, LinkDecision::Refuse },
    { "ghelp-from-web-page", "ghelp:gnome-terminal", kWebPage, kClicked, LinkDecision::Refuse },
    { "data-from-web-page", "data:text/plain,hello", kWebPage, kClicked, LinkDecision::Refuse },
    { "unknown-scheme-from-web-page", "qvzfoo:thing", kWebPage, kClicked, LinkDecision::Refuse },
    { "apt-from-local-page", "apt:xterm", kStartPage, kClicked, LinkDecision::OpenWithShellWhenRateAllows },
    { "upper-case-file-scheme-initiator", "file:///media/disc/doc.pdf", "FILE:///media/disc/qvz.htm", kClicked,
        LinkDecision::OpenWithShellWhenRateAllows },
    { "document-from-web-page", "file:///media/disc/doc.pdf", kWebPage, kClicked, LinkDecision::Refuse },
    { "executable-from-web-page", "file:///media/disc/setup.sh", kWebPage, kClicked, LinkDecision::Refuse },
    { "plain-path-from-web-page", "/usr/bin/xterm", kWebPage, kClicked, LinkDecision::Refuse },
    { "upper-case-file-scheme-from-web-page", "FILE:///media/disc/setup.sh", kWebPage, kClicked,
        LinkDecision::Refuse },
    { "menu-page-from-web-page", "file:///media/disc/qvz.htm", kWebPage, kClicked, LinkDecision::ShowInView },
    { "menu-page-by-script-from-web-page", "file:///media/disc/docs/more.htm", kWebPage, kScripted,
        LinkDecision::ShowInView },
    { "page-outside-menu-from-web-page", "file:///home/someone/found.htm", kWebPage, kClicked,
        LinkDecision::Refuse },
    { "page-climbing-out-of-menu-from-web-page", "file:///media/disc/../secret.htm", kWebPage, kClicked,
        LinkDecision::Refuse },
    { "web-page-from-web-page", "http://127.0.0.1:8000/other.htm", kWebPage, kScripted, LinkDecision::ShowInView },
    { "web-site-from-web-page", "https://www.example.org/", kWebPage, kClicked, LinkDecision::OpenWithShellOncePerGesture },
    { "web-site-by-script-from-web-page", "https://www.example.org/", kWebPage, kScripted, LinkDecision::Refuse },
    { "document-from-blank-page", "file:///media/disc/doc.pdf", "about:blank", kClicked, LinkDecision::Refuse },
    { "document-from-data-page", "file:///media/disc/doc.pdf", "data:text/html,x", kClicked, LinkDecision::Refuse },
    { "document-from-page-elsewhere-on-disc", "file:///media/disc/doc.pdf", kPageElsewhere, kClicked,
        LinkDecision::Refuse },
    { "program-from-sibling-folder", "file:///media/disc2/setup.sh", kSiblingFolderPage, kClicked,
        LinkDecision::Refuse },
    { "web-site-from-page-elsewhere-on-disc", "https://www.example.org/", kPageElsewhere, kClicked,
        LinkDecision::OpenWithShellOncePerGesture },
    { "web-site-by-script-from-page-elsewhere-on-disc", "https://www.example.org/", kPageElsewhere, kScripted,
        LinkDecision::Refuse },
    { "menu-page-from-page-elsewhere-on-disc", "file:///media/disc/qvz.htm", kPageElsewhere, kScripted,
        LinkDecision::ShowInView },
};

// Turns a decision into text so a failed EXPECT_EQ prints readable names instead of enum numbers;
// "?" covers any value the switch does not list.
const char* describe(LinkDecision decision)
{
    switch (decision) {
    case LinkDecision::ShowInView:
        return "show in view";
    case LinkDecision::OpenWithShell:
        return "open with shell";
    case LinkDecision::OpenWithShellWhenRateAllows:
        return "open with shell when the rate allows";
    case LinkDecision::OpenWithShellOncePerGesture:
        return "open with shell once per gesture";
    case LinkDecision::Refuse:
        return "refuse";
    }
    return "?";
}

TEST(LinkPolicy, DecisionFollowsExtensionWhereTheNavigationCameFromAndWhetherTheUserAsked)
{
    for (const auto& row : kDecisions) {
        // The row's initiator goes in the shown-page place; initiatorOf, tested below, reports
        // that page for a Page cause, so decideLink sees it as the source.
        platform::Navigation navigation { row.address, row.initiator, row.userGesture,
            *row.initiator ? platform::NavigationCause::Page : platform::NavigationCause::Program };
        // The same folder text is passed for every row, so each difference in outcome comes from
        // the row alone.
        LinkDecision decision = decideLink(navigation, kMenuFolder);
        EXPECT_EQ(describe(decision), std::string(describe(row.expected)))
            << row.name << ": " << row.address << " from " << (*row.initiator ? row.initiator : "the program");
    }
}

// One address and whether isInsideFolder should count it as inside the folder "/media/my disc/".
struct FolderRow {
    const char* name;
    const char* address;
    bool inside;
};

// The folder name holds a space, so the rows check that escapes are decoded before comparing.
// Scheme case, a "localhost" host, query and fragment do not matter. Any other host, a longer
// folder name, the folder itself, a ".." step (plain or escaped), a broken escape, an escaped NUL
// byte, a web address and empty text all count as outside.
const std::vector<FolderRow> kFolders {
    { "escaped-uri", "file:///media/my%20disc/qvz.htm", true },
    { "plain-path", "/media/my disc/qvz.htm", true },
    { "subfolder", "file:///media/my%20disc/docs/a.htm", true },
    { "upper-case-scheme", "FILE:///media/my%20disc/qvz.htm", true },
    { "localhost", "file://localhost/media/my%20disc/qvz.htm", true },
    { "query-and-fragment", "file:///media/my%20disc/qvz.htm?x=1#top", true },
    { "other-host", "file://server/media/my%20disc/qvz.htm", false },
    { "longer-folder-name", "file:///media/my%20disc2/qvz.htm", false },
    { "the-folder-itself", "file:///media/my%20disc/", false },
    { "dot-dot", "file:///media/my%20disc/../secret.htm", false },
    { "escaped-dot-dot", "file:///media/my%20disc/%2e%2e/secret.htm", false },
    { "broken-escape", "file:///media/my%20disc/x%2", false },
    { "escaped-nul", "file:///media/my%20disc/x%00.htm", false },
    { "web-address", "http://127.0.0.1/media/my%20disc/qvz.htm", false },
    { "unescaped-uri-elsewhere", "file:///media/other/qvz.htm", false },
    { "empty", "", false },
};

TEST(LinkPolicy, TheMenuFolderHoldsItsFilesAndFoldersBelow)
{
    // The folder is passed with its final slash, as kMenuFolder is above.
    for (const auto& row : kFolders)
        EXPECT_EQ(isInsideFolder(row.address, "/media/my disc/"), row.inside) << row.name << ": " << row.address;
}

// One text and what percentDecoded returns for it in each BrokenEscape mode.
struct DecodingRow {
    const char* name;
    std::string text;
    // The decoding with a broken escape kept, and with it refused.
    std::optional<std::string> kept;
    // No value means the Refused mode rejects the whole text.
    std::optional<std::string> refused;
};

// Hex digits may be either case, and decoded bytes pass through with no check that they form valid
// text. "100%25" decodes once to "100%", with no second pass over the result. A "%" not followed
// by two hex digits stays as written under Kept, and makes Refused return no value. An escape
// ending exactly at the end, "a%41", still decodes.
const std::vector<DecodingRow> kDecodings {
    { "plain", "docs/guide.pdf", "docs/guide.pdf", "docs/guide.pdf" },
    { "space", "my%20disc", "my disc", "my disc" },
    { "either-letter-case", "%c3%A9", "\xC3\xA9", "\xC3\xA9" },
    { "windows-1252-byte", "caf%E9.pdf", "caf\xE9.pdf", "caf\xE9.pdf" },
    { "escaped-percent", "100%25", "100%", "100%" },
    { "not-hexadecimal", "a%zzb", "a%zzb", std::nullopt },
    { "one-digit-at-the-end", "a%4", "a%4", std::nullopt },
    { "percent-at-the-end", "a%", "a%", std::nullopt },
    { "escape-at-the-very-end", "a%41", "aA", "aA" },
};

TEST(LinkText, PercentEscapesAreDecodedAndBrokenOnesKeptOrRefused)
{
    for (const DecodingRow& row : kDecodings) {
        // Both modes are run on every row, so a row records where the two modes agree as well as
        // where they differ.
        EXPECT_EQ(percentDecoded(row.text, BrokenEscape::Kept), row.kept) << row.name;
        EXPECT_EQ(percentDecoded(row.text, BrokenEscape::Refused), row.refused) << row.name;
    }
}

// One address and the scheme schemeOf should report for it; an empty scheme means none was found.
struct SchemeRow {
    const char* name;
    const char* address;
    const char* scheme;
};

// The scheme is lowered to small letters and may hold "+", "." and "-", as "svn+ssh" shows. A
// Windows drive letter, a relative path, a colon that comes after a slash, and empty text all give
// an empty scheme.
const std::vector<SchemeRow> kSchemes {
    { "web", "https://www.example.org/", "https" },
    { "upper-case", "FILE:///m/x.pdf", "file" },
    { "script", "javascript:void(0)", "javascript" },
    { "plus-dot-minus", "svn+ssh://host/x", "svn+ssh" },
    { "drive-letter", "C:\\menu\\x.pdf", "" },
    { "relative", "docs/x.pdf", "" },
    { "colon-after-a-slash", "docs/a:b", "" },
    { "empty", "", "" },
};

TEST(LinkText, SchemeIsWhatComesBeforeTheFirstColonInLowerCase)
{
    for (const SchemeRow& row : kSchemes)
        EXPECT_EQ(schemeOf(row.address), row.scheme) << row.name;
}

TEST(LinkText, PathsBecomeTheFileAddressesTheViewReports)
{
    EXPECT_EQ(fileUri("/media/my disc/caf\xE9 100%.pdf"), "file:///media/my%20disc/caf%E9%20100%25.pdf");
    // These punctuation marks stay unescaped in the address.
    EXPECT_EQ(fileUri("/m/a-b_c.~!$&'()*+,;=:@"), "file:///m/a-b_c.~!$&'()*+,;=:@");
    EXPECT_EQ(percentDecoded(fileUri("/m/\x01\xFF#?").substr(7), BrokenEscape::Refused), "/m/\x01\xFF#?");
    // ".." removes the folder before it, while "." and a doubled slash vanish: docs/../other//./
    // becomes other/.
    EXPECT_EQ(normalisedPath("/menu/docs/../other//./x.pdf"), "/menu/other/x.pdf");
    // A ".." at the root stays at the root instead of climbing above it.
    EXPECT_EQ(normalisedPath("/../../x"), "/x");
    // A final slash survives, so a folder path keeps the form the folder checks use.
    EXPECT_EQ(normalisedPath("/menu/docs/"), "/menu/docs/");
}

// One call to HandOffLimiter::allow and whether it should pass.
struct HandOff {
    // Milliseconds since the first hand-off.
    int at;
    // Zero means no press; the same nonzero value repeated means the same press.
    std::uint64_t userGesture;
    bool allowed;
};

struct LimiterRow {
    const char* name;
    std::vector<HandOff> handOffs;
};

const std::vector<LimiterRow> kLimiter {
    { "burst-then-refused", { { 0, 0, true }, { 0, 0, true }, { 0, 0, true }, { 0, 0, false }, { 999, 0, false } } },
    { "one-more-each-second", { { 0, 0, true }, { 0, 0, true }, { 0, 0, true }, { 1000, 0, true },
        { 1000, 0, false }, { 2000, 0, true }, { 2999, 0, false }, { 3000, 0, true } } },
    { "part-of-a-second-carries-over", { { 0, 0, true }, { 0, 0, true }, { 0, 0, true }, { 1500, 0, true },
        { 2000, 0, true }, { 2000, 0, false } } },
    { "a-long-pause-refills-only-the-burst", { { 0, 0, true }, { 60000, 0, true }, { 60000, 0, true },
        { 60000, 0, true }, { 60000, 0, false } } },
    { "spaced-hand-offs-all-go", { { 0, 0, true }, { 1000, 0, true }, { 2000, 0, true }, { 3000, 0, true } } },
    { "each-new-gesture-goes-with-the-bucket-empty", { { 0, 0, true }, { 0, 0, true }, { 0, 0, true },
        { 0, 0, false }, { 0, 7, true }, { 0, 8, true }, { 0, 9, true } } },
    { "one-gesture-then-the-bucket", { { 0, 4, true }, { 0, 4, true }, { 0, 4, true }, { 0, 4, true },
        { 0, 4, false }, { 1000, 4, true } } },
};

TEST(HandOffLimiter, FirstOfEachGestureAtOnceOthersABurstThenOneASecond)
{
    for (const auto& row : kLimiter) {
        // A new limiter per row, so the bucket starts full and no press is remembered from an
        // earlier row.
        HandOffLimiter limiter;
        // The default time point is the clock's epoch; each row's times are offsets from it, so
        // only differences between calls matter.
        HandOffLimiter::Clock::time_point start {};
        for (size_t i = 0; i < row.handOffs.size(); ++i) {
            const auto& handOff = row.handOffs[i];
            // Calls within a row go in table order, since each result depends on the calls before
            // it.
            EXPECT_EQ(limiter.allow(start + std::chrono::milliseconds(handOff.at), handOff.userGesture), handOff.allowed)
                << row.name << ": hand-off " << i << " at " << handOff.at << " ms";
        }
    }
}

struct GestureRow {
    const char* name;
    std::vector<std::uint64_t> gestures;
    std::vector<bool> allowed;
};

// firstOfGesture, unlike allow, has no bucket: zero never passes, each new counter value passes
// once, and a repeated value is refused however often it comes.
const std::vector<GestureRow> kGestures {
    { "no-gesture-never", { 0, 0 }, { false, false } },
    { "each-new-gesture", { 1, 2, 3 }, { true, true, true } },
    { "one-gesture-once", { 5, 5, 5 }, { true, false, false } },
};

TEST(HandOffLimiter, OncePerGestureForPagesFromElsewhere)
{
    for (const auto& row : kGestures) {
        // Fresh limiter per row, so the repeat in "one-gesture-once" is judged only against that
        // row's own earlier calls.
        HandOffLimiter limiter;
        std::vector<bool> allowed;
        for (auto gesture : row.gestures)
            allowed.push_back(limiter.firstOfGesture(gesture));
        EXPECT_EQ(allowed, row.allowed) << row.name;
    }
}

TEST(LinkPolicy, InitiatorIsThePageShownTheRedirectedAddressOrNone)
{
    struct Row {
        const char* name;
        platform::NavigationCause cause;
        const char* shownPage;
        const char* redirectedFrom;
        const char* initiator;
    };
    // For a Page cause the initiator is the page shown, or empty if none is shown yet. For a
    // Redirect it is the address that redirected, not the page shown. For Program it is empty even
    // while a web page is shown.
    const std::vector<Row> rows {
        { "link-of-the-page-shown", platform::NavigationCause::Page, kStartPage, "", kStartPage },
        { "before-any-page", platform::NavigationCause::Page, "", "", "" },
        { "server-redirect", platform::NavigationCause::Redirect, kStartPage, kWebPage, kWebPage },
        { "the-programs-own", platform::NavigationCause::Program, kWebPage, "", "" },
    };
    for (const auto& row : rows) {
        // The fifth value is the address the redirect came from; it is empty in rows that are not
        // redirects.
        platform::Navigation navigation { "file:///media/disc/doc.pdf", row.shownPage, kClicked, row.cause,
            row.redirectedFrom };
        EXPECT_EQ(initiatorOf(navigation), row.initiator) << row.name;
    }
}

// A menu page may hold frames from elsewhere. A navigation a press started is
// judged by the document the press went to; one without a press by every
// document the page shows, since any of them may have started it.
TEST(LinkPolicy, AFrameFromElsewhereOnAMenuPageIsNoMenuPage)
{
    // A web frame that may sit inside the menu page, which is shown in every row below.
    constexpr const char* kWebFrame = "http://127.0.0.1:8000/frame.htm";
    struct Row {
        const char* name;
        const char* address;
        std::uint64_t userGesture;
        // The document a press landed in; empty means no document claimed the press.
        const char* pressedPage;
        // Every document shown in the page's frames.
        std::vector<std::string> framePages;
        LinkDecision expected;
    };
    // With no press, any frame from elsewhere spoils the whole page, even for a menu document.
    // With a press, the pressed document decides: a web frame may hand over a web site once per
    // press but nothing else, the menu page itself hands over under the rate limit, and an
    // unclaimed press or one in a blank frame is refused. Menu frames and "about:blank" or
    // "about:srcdoc" frames do not spoil the page, and the web frame's own address still shows in
    // the view.
    const std::vector<Row> rows {
        { "scripted-program-with-web-frame", "sftp://server/file", kScripted, "", { kWebFrame }, LinkDecision::Refuse },
        { "scripted-web-site-with-web-frame", "https://www.example.org/", kScripted, "", { kWebFrame },
            LinkDecision::Refuse },
        { "scripted-document-with-web-frame", "file:///media/disc/doc.pdf", kScripted, "", { kWebFrame },
            LinkDecision::Refuse },
        { "scripted-document-with-frame-elsewhere-on-disc", "file:///media/disc/doc.pdf", kScripted, "",
            { kPageElsewhere }, LinkDecision::Refuse },
        { "press-in-web-frame-for-web-site", "https://www.example.org/", kClicked, kWebFrame, { kWebFrame },
            LinkDecision::OpenWithShellOncePerGesture },
        { "press-in-web-frame-for-document", "file:///media/disc/doc.pdf", kClicked, kWebFrame, { kWebFrame },
            LinkDecision::Refuse },
        { "press-in-web-frame-for-apt", "apt:xterm", kClicked, kWebFrame, { kWebFrame }, LinkDecision::Refuse },
        { "press-in-web-frame-of-frameless-page", "apt:xterm", kClicked, kWebFrame, {}, LinkDecision::Refuse },
        { "press-on-menu-page-with-web-frame", "file:///media/disc/doc.pdf", kClicked, kStartPage, { kWebFrame },
            LinkDecision::OpenWithShellWhenRateAllows },
        { "press-nobody-claimed-with-web-frame", "file:///media/disc/doc.pdf", kClicked, "", { kWebFrame },
            LinkDecision::Refuse },
        { "press-in-blank-frame-with-web-frame", "file:///media/disc/doc.pdf", kClicked, "about:blank", { kWebFrame },
            LinkDecision::Refuse },
        { "scripted-document-with-menu-frames", "file:///media/disc/doc.pdf", kScripted, "",
            { kSubfolderPage, "about:blank", "about:srcdoc" }, LinkDecision::OpenWithShellWhenRateAllows },
        { "web-frame-page-itself", kWebFrame, kScripted, "", {}, LinkDecision::ShowInView },
    };
    for (const auto& row : rows) {
        // Designated initializers name only the fields each row sets; the rest, including the
        // cause, keep the defaults of platform::Navigation. The shown page is always the start
        // page, so any change in outcome comes from the press or the frames.
        platform::Navigation navigation { .address = row.address, .shownPage = kStartPage,
            .userGesture = row.userGesture, .pressedPage = row.pressedPage, .framePages = row.framePages };
        EXPECT_EQ(describe(decideLink(navigation, kMenuFolder)), std::string(describe(row.expected))) << row.name;
    }
}

// A redirect is trusted by where it was sent from, not by the page shown.
TEST(LinkPolicy, ARedirectIsJudgedByTheAddressItAnswers)
{
    // The page shown is the menu's start page and a press was made, yet the Redirect cause with
    // kWebPage as the source means the menu document is judged as coming from the web page and is
    // refused. Compare the "document-from-local-page" row, which opens the same file.
    platform::Navigation navigation { "file:///media/disc/doc.pdf", kStartPage, kClicked,
        platform::NavigationCause::Redirect, kWebPage };
    EXPECT_EQ(describe(decideLink(navigation, kMenuFolder)), std::string(describe(LinkDecision::Refuse)));
}

// A small ELF image: a header, a loadable segment and, when given, the
// segment that names the dynamic loader.
std::string elfImage(bool wide, bool bigEndian, std::optional<std::string> loader, std::uint16_t machine = 0)
{
    // ELF header size and program header entry size for the 64-bit (wide) and 32-bit formats.
    const size_t headerSize = wide ? 64 : 52;
    const size_t entrySize = wide ? 56 : 32;
    // Zero-filled header plus two program header entries; the loader's name, if any, is appended
    // after them.
    std::string image(headerSize + 2 * entrySize, '\0');
    // The ELF magic, then class (2 = 64-bit, 1 = 32-bit), byte order (2 = big-endian, 1 =
    // little-endian) and version 1.
    image.replace(0, 4, "\x7f" "ELF");
    image[4] = wide ? 2 : 1;
    image[5] = bigEndian ? 2 : 1;
    image[6] = 1;
    // Writes the low `size` bytes of value in the image's byte order. Example: put(18, 243, 2)
    // sets byte 18 to 243 and byte 19 to 0 in little-endian, and the reverse in big-endian.
    auto put = [&](size_t at, std::uint64_t value, size_t size) {
        for (size_t i = 0; i < size; ++i)
            image[at + (bigEndian ? size - 1 - i : i)] = static_cast<char>(value >> (8 * i) & 0xff);
    };
    // The machine field at offset 18; elfOtherMachine reads it, and a 19-byte head cuts it in
    // half.
    put(18, machine, 2);
    // The program header table starts right after the header, at an offset field placed at 32
    // (64-bit) or 28 (32-bit).
    put(wide ? 32 : 28, headerSize, wide ? 8 : 4);
    put(wide ? 54 : 42, entrySize, 2);
    // Entry size and count of two, so a reader can walk both entries.
    put(wide ? 56 : 44, 2, 2);
    // The first entry has type 1, a loadable segment.
    put(headerSize, 1, 4);
    const size_t second = headerSize + entrySize;
    // The second entry is the interpreter segment (type 3) only when a loader is given; otherwise
    // it gets type 4, so a static image has no interpreter entry.
    put(second, loader ? 3 : 4, 4);
    if (loader) {
        // The segment's file offset points at the current end of the image, where the name is
        // appended next; the field sits at 8 (64-bit) or 4 (32-bit) within the entry.
        put(second + (wide ? 8 : 4), image.size(), wide ? 8 : 4);
        // The segment size counts the name plus its terminating NUL; the field sits at 32 (64-bit)
        // or 16 (32-bit) within the entry.
        put(second + (wide ? 32 : 16), loader->size() + 1, wide ? 8 : 4);
        image += *loader;
        image += '\0';
    }
    return image;
}

// The first line of a script, as the kernel reads it, and the Windows line
// end it does not.
TEST(LinkPolicy, InterpreterLines)
{
    struct Row {
        const char* name;
        std::string head;
        // Nothing: not a script at all.
        std::optional<std::vector<std::string>> command;
        bool tooLong = false;
        bool windowsLineEnd = false;
    };
    const std::string longArgument(260, 'a');
    // Everything after the interpreter goes into one argument, trimmed of spaces and tabs at both
    // ends: "python3 -u" stays whole. A carriage return before the line end is dropped but
    // reported. "#!/bin/sh " is 10 characters, so 245 more put the line end at character 256 and
    // the line is read, while 260 more make it too long. A head that does not start with "#!"
    // itself, including one with a byte order mark first, is no script.
    const std::vector<Row> rows {
        { "plain", "#!/bin/sh\necho hi\n", std::vector<std::string> { "/bin/sh" } },
        { "one-argument", "#!/bin/bash -e\n", std::vector<std::string> { "/bin/bash", "-e" } },
        { "spaces-and-tabs-around-and-between", "#!  /usr/bin/env \t python3 -u  \t\n",
            std::vector<std::string> { "/usr/bin/env", "python3 -u" } },
        { "windows-line-end", "#!/bin/sh\r\necho hi\r\n", std::vector<std::string> { "/bin/sh" }, false, true },
        { "windows-line-end-after-argument", "#!/bin/bash -e\r\n", std::vector<std::string> { "/bin/bash", "-e" }, false,
            true },
        { "no-line-end-in-a-short-file", "#!/bin/sh", std::vector<std::string> { "/bin/sh" } },
        { "names-nothing", "#!  \r\n", std::vector<std::string> {}, false, true },
        { "line-ends-at-the-limit", "#!/bin/sh " + std::string(245, 'a') + "\n",
            std::vector<std::string> { "/bin/sh", std::string(245, 'a') } },
        { "line-ends-past-the-limit", "#!/bin/sh " + longArgument + "\n", std::vector<std::string> {}, true },
        { "no-line-end-within-the-limit", "#!/bin/sh " + longArgument, std::vector<std::string> {}, true },
        { "comment-not-a-script", "# /bin/sh\n", std::nullopt },
        { "byte-order-mark-first", "\xEF\xBB\xBF#!/bin/sh\n", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (const auto& row : rows) {
        // The head is cut to at most kInterpreterLineLimit + 1 bytes. So
        // "no-line-end-within-the-limit" is judged too long on the cut text, while a short head
        // with no line end at all is still read.
        std::optional<InterpreterLine> line = interpreterLine(std::string_view(row.head).substr(0, kInterpreterLineLimit + 1));
        // ASSERT ends the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(line.has_value(), row.command.has_value()) << row.name;
        if (!line)
            continue;
        EXPECT_EQ(line->command, *row.command) << row.name;
        EXPECT_EQ(line->tooLong, row.tooLong) << row.name;
        EXPECT_EQ(line->windowsLineEnd, row.windowsLineEnd) << row.name;
    }
}

TEST(LinkPolicy, TheDynamicLoaderAnElfProgramNames)
{
    struct Row {
        const char* name;
        std::string head;
        std::optional<std::string> loader;
    };
    // Built once and reused, so the cut-off rows trim a known good image.
    const std::string wide = elfImage(true, false, "/lib64/ld-linux-x86-64.so.2");
    // The loader name is read in both classes and both byte orders. There is no value for a static
    // image, for a name cut short by 5 bytes, for headers cut at 70 bytes (inside the first
    // 56-byte entry), for a bare identification prefix, or for text that is not ELF.
    const std::vector<Row> rows {
        { "64-bit-little-endian", wide, "/lib64/ld-linux-x86-64.so.2" },
        { "32-bit-big-endian", elfImage(false, true, "/lib/ld.so.1"), "/lib/ld.so.1" },
        { "32-bit-little-endian", elfImage(false, false, "/lib/ld-linux-armhf.so.3"), "/lib/ld-linux-armhf.so.3" },
        { "static-program", elfImage(true, false, std::nullopt), std::nullopt },
        { "name-cut-off", wide.substr(0, wide.size() - 5), std::nullopt },
        { "headers-cut-off", wide.substr(0, 70), std::nullopt },
        { "header-only", "\x7f" "ELF\2\1", std::nullopt },
        { "not-elf", "#!/bin/sh\n", std::nullopt },
    };
    for (const auto& row : rows)
        EXPECT_EQ(elfInterpreter(row.head), row.loader) << row.name;
}

// A program for another kind of computer is named as such: its own dynamic
// loader would refuse it, and only an emulator the system knows starts it.
TEST(LinkPolicy, TheKindOfComputerAnElfProgramIsFor)
{
    struct Row {
        const char* name;
        std::string head;
        std::optional<std::string> other;
    };
    // The expected name depends on the computer that builds the tests, chosen by the #if below. On
    // x86-64, 32-bit x86 counts as runnable while 64-bit ARM does not, and the reverse choices
    // hold on 64-bit ARM. Unknown or zero machine values, a head too short to hold the machine
    // field, and non-ELF text give no name on any build.
    const std::vector<Row> rows {
        { "risc-v", elfImage(true, false, "/lib/ld-linux-riscv64-lp64d.so.1", 243), "RISC-V" },
        { "big-endian-ibm-z", elfImage(true, true, "/lib/ld64.so.1", 22), "IBM Z" },
        { "sparc", elfImage(false, true, "/lib/ld-linux.so.2", 2), "SPARC" },
        { "unknown-kind", elfImage(true, false, std::nullopt, 0x7777), std::nullopt },
        { "no-kind", elfImage(true, false, std::nullopt, 0), std::nullopt },
        { "header-cut-off", elfImage(true, false, std::nullopt, 243).substr(0, 19), std::nullopt },
        { "not-elf", "#!/bin/sh\n" + std::string(30, ' '), std::nullopt },
#if defined(__x86_64__)
        { "this-computer", elfImage(true, false, "/lib64/ld-linux-x86-64.so.2", 62), std::nullopt },
        { "32-bit-x86-runs-here", elfImage(false, false, "/lib/ld-linux.so.2", 3), std::nullopt },
        { "64-bit-arm", elfImage(true, false, "/lib/ld-linux-aarch64.so.1", 183), "64-bit ARM" },
#elif defined(__aarch64__)
        { "this-computer", elfImage(true, false, "/lib/ld-linux-aarch64.so.1", 183), std::nullopt },
        { "32-bit-arm-runs-here", elfImage(false, false, "/lib/ld-linux-armhf.so.3", 40), std::nullopt },
        { "x86-64", elfImage(true, false, "/lib64/ld-linux-x86-64.so.2", 62), "x86-64" },
#endif
    };
    for (const auto& row : rows)
        EXPECT_EQ(elfOtherMachine(row.head), row.other) << row.name;
}

// The system's answer decides, not the mode bits: a file system may report
// an execute bit that exec() then refuses (FUSE mounts of FAT and ISO 9660).
TEST(LinkPolicy, ProgramsAreStartedAndEverythingElseOpened)
{
    struct Row {
        const char* name;
        const char* target;
        // The file at `file`, if any, and whether it has its execute bit.
        std::string contents;
        // A refused start is set up below as a CannotStart refusal for the row's file in the fake
        // shell.
        bool executeBit;
        // The system refuses to start the file itself.
        bool refused;
        // Expected desktop calls, in order; a second startProgram is the retry through an
        // interpreter or loader.
        std::vector<std::string> calls;
        // Where the fake file lives; it may differ from target in case or form, and empty means no
        // file is set up.
        const char* file = "/media/disc/x";
    };
    const std::string elf = "\x7f" "ELF\2\1";
    // Rows show the file is started directly when the system allows, in the menu folder as working
    // directory even for /tmp/x. A refused start is retried through the script's interpreter line
    // (with its argument) or the ELF loader, but only for files in the menu folder. A file that is
    // not a program, a head too short to tell, or a missing file is opened instead. Case
    // differences in the target resolve to the file that exists.
    const std::vector<Row> rows {
        { "elf-program", "file:///media/disc/x", elf, true, false, { "shell.startProgram /media/disc/x in /media/disc/" } },
        { "script", "/media/disc/x", "#!/bin/sh\n", true, false, { "shell.startProgram /media/disc/x in /media/disc/" } },
        { "escaped-uri", "file:///media/disc/%78", "#!/bin/sh\n", true, false,
            { "shell.startProgram /media/disc/x in /media/disc/" } },
        { "script-without-execute-bit", "/media/disc/x", "#!/bin/sh\n", false, true,
            { "shell.startProgram /media/disc/x in /media/disc/", "shell.startProgram /bin/sh /media/disc/x in /media/disc/" } },
        { "script-whose-execute-bit-lies", "/media/disc/x", "#!/bin/sh\n", true, true,
            { "shell.startProgram /media/disc/x in /media/disc/", "shell.startProgram /bin/sh /media/disc/x in /media/disc/" } },
        { "windows-script-with-argument", "/media/disc/x", "#!  /usr/bin/env  python3 -u \r\nprint()", true, true,
            { "shell.startProgram /media/disc/x in /media/disc/",
                "shell.startProgram /usr/bin/env python3 -u /media/disc/x in /media/disc/" } },
        { "interpreter-line-names-nothing", "/media/disc/x", "#!  \n", false, false, { "shell.open /media/disc/x" } },
        { "elf-naming-no-loader", "file:///media/disc/x", elf, false, true,
            { "shell.startProgram /media/disc/x in /media/disc/",
                "shell.startProgram /lib64/ld-linux-x86-64.so.2 /media/disc/x in /media/disc/" } },
        { "elf-naming-its-loader", "file:///media/disc/x", elfImage(false, false, "/lib/ld-linux-armhf.so.3"), false,
            true,
            { "shell.startProgram /media/disc/x in /media/disc/",
                "shell.startProgram /lib/ld-linux-armhf.so.3 /media/disc/x in /media/disc/" } },
        { "elf-of-another-computer-the-system-runs", "/media/disc/x", elfImage(true, false, "/lib/ld.so", 243), true,
            false, { "shell.startProgram /media/disc/x in /media/disc/" } },
        { "script-outside-the-menu-without-execute-bit", "/tmp/x", "#!/bin/sh\n", false, true, { "shell.open /tmp/x" },
            "/tmp/x" },
        { "script-outside-the-menu-with-execute-bit", "/tmp/x", "#!/bin/sh\n", true, false,
            { "shell.startProgram /tmp/x in /media/disc/" }, "/tmp/x" },
        { "program-in-other-letter-case", "file:///media/disc/Setup.EXE", "#!/bin/sh\n", true, false,
            { "shell.startProgram /media/disc/SETUP.EXE in /media/disc/" }, "/media/disc/SETUP.EXE" },
        { "document-in-other-letter-case", "file:///media/disc/docs/Guide.PDF", "%PDF-1.4", false, false,
            { "shell.open /media/disc/Docs/guide.pdf" }, "/media/disc/Docs/guide.pdf" },
        { "document-with-execute-bit", "file:///media/disc/x", "%PDF-1.4", true, false, { "shell.open file:///media/disc/x" } },
        { "too-short-to-tell", "/media/disc/x", "#", true, false, { "shell.open /media/disc/x" } },
        { "missing", "/media/disc/x", "", false, false, { "shell.open /media/disc/x" }, "" },
        { "address", "https://www.example.org/x", "", false, false, { "shell.open https://www.example.org/x" }, "" },
    };
    for (const auto& row : rows) {
        testing::CallLog log;
        testing::FakeShell shell { log };
        testing::FakeFileSystem files;
        // Set for every row; "elf-naming-no-loader" expects its retry through this path, since its
        // short head names no loader itself.
        files.setFile("/lib64/ld-linux-x86-64.so.2", "\x7f" "ELF\2\1");
        // Rows with an empty file name set up no file, as in "missing" and "address".
        if (*row.file)
            files.setFile(row.file, row.contents);
        if (row.executeBit)
            files.setExecutable(row.file);
        // Only the row's file is refused, so a retry through an interpreter or loader succeeds in
        // this test.
        if (row.refused)
            shell.refusals[row.file] = { platform::ShellOutcome::CannotStart, "Permission denied" };
        // The menu folder is passed so handToDesktop can tell files inside it and use it as the
        // working directory.
        handToDesktop(shell, files, row.target, kMenuFolder);
        EXPECT_EQ(log.calls, row.calls) << row.name;
    }
}

// A program that cannot start says so, with its name and the reason, in the
// standard error box: a link never does nothing.
TEST(LinkPolicy, AProgramThatCannotStartSaysWhy)
{
    struct Row {
        const char* name;
        std::string contents;
        // How the system answers the start of each program, by its path.
        std::map<std::string, platform::ProgramStart> refusals;
        std::vector<std::string> calls;
        const char* error;
        const char* file = "/media/disc/setup.sh";
    };
    // NotFound names a missing interpreter or loader in the message; CannotStart adds the system's
    // reason text.
    const platform::ProgramStart missing { platform::ShellOutcome::NotFound, "No such file or directory" };
    const platform::ProgramStart denied { platform::ShellOutcome::CannotStart, "Permission denied" };
    // The first call every row makes: starting the file itself.
    const char* direct = "shell.startProgram /media/disc/setup.sh in /media/disc/";
    // A missing interpreter or loader is named as absent. A program for another computer gets no
    // loader retry, and its kind is added to whatever reason the system gave. A refused
    // interpreter is named with "through". A too-long first line gets no retry and its own note. A
    // file outside the menu folder gets no retry and just the reason.
    const std::vector<Row> rows {
        { "interpreter-missing", "#!/usr/bin/qvz-missing -x\n",
            { { "/media/disc/setup.sh", missing }, { "/usr/bin/qvz-missing", missing } },
            { direct, "shell.startProgram /usr/bin/qvz-missing -x /media/disc/setup.sh in /media/disc/" },
            "Cannot start \"setup.sh\": its interpreter \"/usr/bin/qvz-missing\" is not on this system." },
        { "loader-missing", elfImage(true, false, "/lib/ld-linux-aarch64.so.1"),
            { { "/media/disc/setup.sh", denied }, { "/lib/ld-linux-aarch64.so.1", missing } },
            { direct, "shell.startProgram /lib/ld-linux-aarch64.so.1 /media/disc/setup.sh in /media/disc/" },
            "Cannot start \"setup.sh\": its dynamic loader \"/lib/ld-linux-aarch64.so.1\" is not on this system." },
        { "program-for-another-computer", elfImage(true, false, "/lib/ld-linux-riscv64-lp64d.so.1", 243),
            { { "/media/disc/setup.sh", { platform::ShellOutcome::CannotStart, "Exec format error" } } }, { direct },
            "Cannot start \"setup.sh\": Exec format error, and it is a program for another kind of computer (RISC-V)." },
        { "program-for-another-computer-on-a-stick", elfImage(true, false, "/lib/ld-linux-riscv64-lp64d.so.1", 243),
            { { "/media/disc/setup.sh", denied } }, { direct },
            "Cannot start \"setup.sh\": Permission denied, and it is a program for another kind of computer (RISC-V)." },
        { "interpreter-refused", "#!/bin/sh\n", { { "/media/disc/setup.sh", denied }, { "/bin/sh", denied } },
            { direct, "shell.startProgram /bin/sh /media/disc/setup.sh in /media/disc/" },
            "Cannot start \"setup.sh\" through \"/bin/sh\": Permission denied." },
        { "first-line-too-long", "#!/bin/sh " + std::string(300, 'a') + "\n", { { "/media/disc/setup.sh", denied } },
            { direct }, "Cannot start \"setup.sh\": Permission denied, and its first line is longer than 256 characters." },
        { "outside-the-menu-folder", "#!/bin/sh\n", { { "/tmp/setup.sh", denied } },
            { "shell.startProgram /tmp/setup.sh in /media/disc/" }, "Cannot start \"setup.sh\": Permission denied.",
            "/tmp/setup.sh" },
    };
    for (const auto& row : rows) {
        testing::CallLog log;
        testing::FakeShell shell { log };
        testing::FakeFileSystem files;
        files.setFile(row.file, row.contents);
        // Every row's file is executable, so each failure comes from the shell's answer, not from
        // the mode bits.
        files.setExecutable(row.file);
        shell.refusals = row.refusals;
        try {
            // Each row must throw; ADD_FAILURE records a row that returns without an error.
            handToDesktop(shell, files, row.file, kMenuFolder);
            ADD_FAILURE() << row.name << ": no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), row.error) << row.name;
        }
        // Checked after the catch, so the retries made before the throw are verified too.
        EXPECT_EQ(log.calls, row.calls) << row.name;
    }
}

// On a medium mounted noexec, the menu's programs stay unstarted and the user
// learns why; its documents still open.
TEST(LinkPolicy, AMediumMountedNoexecStartsNothing)
{
    testing::CallLog log;
    testing::FakeShell shell { log };
    testing::FakeFileSystem files;
    files.setFile("/media/disc/setup.sh", "#!/bin/sh\n");
    files.setFile("/media/disc/doc.pdf", "%PDF-1.4");
    // Marks the whole medium as noexec; both files are on it.
    files.setNoexecMedium("/media/disc/");
    try {
        // Expected to throw before any start: the final log check shows no startProgram call was
        // made.
        handToDesktop(shell, files, "/media/disc/setup.sh", kMenuFolder);
        ADD_FAILURE() << "started a program on a noexec medium";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
            "Cannot start \"setup.sh\": the medium does not allow programs to run (mounted noexec).");
    }
    // The document on the same medium still opens, and is the only call in the log.
    handToDesktop(shell, files, "/media/disc/doc.pdf", kMenuFolder);
    EXPECT_EQ(log.calls, std::vector<std::string> { "shell.open /media/disc/doc.pdf" });
}

}
}
