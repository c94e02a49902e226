#pragma once
// What the main window does with a navigation of its content view: show the
// page, hand the address to the shell, or refuse it.
//
// Pages of the menu end in ".htm" and are shown in the view; everything else
// (documents, installers, media, web sites) is opened by the desktop while the
// menu stays on its page. Only the menu's own pages, those inside the menu
// folder, are trusted: a page from anywhere else (the web, or another folder
// of the disc), shown in the view or in a frame of a menu page, must not make
// the menu open or start local files, and hands a web address (http, https,
// mailto) to the desktop only when the user pressed for it, once per press;
// no other address at all. Any page may lead back to a page of the menu
// folder, which is only shown.

#include "platform/ContentView.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "settings/LinkText.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvz {

// The only extension shown inside the view, compared with letter case.
inline constexpr std::string_view kPageExtension = ".htm";

// True for addresses of the local disc: the "file" scheme in any letter case
// with no host or "localhost", or an absolute path. A "file:" address that
// names another host is a network address like any other.
bool isLocalAddress(std::string_view address);

// True for the addresses a page from outside the menu folder may hand to the
// desktop: "http", "https" and "mailto".
bool isWebAddress(std::string_view address);

// True for a frame's own document that no link leads to: "about:blank" (a
// frame with no source) and "about:srcdoc" (a frame's inline document).
bool isFrameOwnDocument(std::string_view address);

// True when `address` names a file inside `menuFolder` (an absolute path that
// ends in "/") or in a folder below it. A "file:" URI is decoded first; an
// address that climbs out with ".." or names another host is not inside.
bool isInsideFolder(std::string_view address, std::string_view menuFolder);

// Hands a file or an address to the desktop. A local file missing as spelled
// is looked for as a Windows-written menu means it (platform::
// resolveWindowsCase). A local program (an ELF executable, or a script that
// names its interpreter with "#!") inside `menuFolder`, or one with its
// execute bit anywhere, is started with `menuFolder` as its working folder;
// anything else is opened with its handler. A document that merely carries
// the execute bit (every file on a FAT stick does) is opened, not started.
//
// A program is first started directly, and the system's answer decides, not
// its mode bits: FAT sticks are mounted without execute bits, plain ISO 9660
// and Joliet discs carry none, and some of their FUSE mounts say a file may
// be executed when exec() then refuses it. When the system refuses a program
// inside `menuFolder`, it is started as the system would start it with its
// execute bit: a script through the interpreter (and the one argument) its
// first line names, an ELF program through the dynamic loader it names.
// When that fails too, when there is no way to start it, or when the medium
// is mounted noexec (which runs no program of its own at all), this throws,
// with the text for the standard error box: the program's name and why.
platform::ShellOutcome handToDesktop(platform::Shell& shell, platform::FileSystem& files, const std::string& target,
    const std::string& menuFolder);

// How a local program is started (see handToDesktop()).
struct ProgramLaunch {
    enum class Kind { Elf, Script };
    Kind kind = Kind::Elf;
    // Whether the file system says the execute bit is set for us; a mount
    // may say so wrongly.
    bool executeBit = false;
    // The program run directly: its path alone.
    std::vector<std::string> direct;
    // The command that starts it when the system refuses the direct start:
    // the interpreter and its argument, or the dynamic loader, then the path.
    // Empty when there is none (the program lies outside the menu folder, or
    // its first line is unusable); `noFallback` then says why, when the
    // program is inside the menu folder.
    std::vector<std::string> fallback;
    std::string noFallback;
    // The medium is mounted noexec: nothing starts it.
    bool noexecMedium = false;
    // An ELF program for another kind of computer: its name in words. Only
    // the system can start it (an emulator registered with the kernel); its
    // own dynamic loader would refuse it.
    std::string otherMachine;
    // A script whose first line ends in a carriage return: the system never
    // starts it directly, whatever its execute bit.
    bool windowsLineEnd = false;
};

// How handToDesktop() would start the local file at `path`, or nothing when
// it is not a program to start.
std::optional<ProgramLaunch> programLaunch(platform::FileSystem& files, const std::string& path,
    std::string_view menuFolder);

// A script's first line is read as the kernel reads it: at most this many
// bytes.
inline constexpr size_t kInterpreterLineLimit = 256;

// The interpreter line of a script, from the file's first bytes (at least
// kInterpreterLineLimit + 1 of them when the file is that long).
struct InterpreterLine {
    // The interpreter, and what follows it on the line, trimmed, as its one
    // argument; empty when the line names nothing or is too long.
    std::vector<std::string> command;
    // The line does not end within kInterpreterLineLimit bytes.
    bool tooLong = false;
    // The line ends in a carriage return (a script saved on Windows), which
    // the system takes as part of the interpreter's name or its argument.
    bool windowsLineEnd = false;
};

// The interpreter line of a file that starts with "#!"; nothing for any other
// file. A carriage return before the line's end (a script saved on Windows)
// is not part of the interpreter's name or its argument.
std::optional<InterpreterLine> interpreterLine(std::string_view head);

// The dynamic loader an ELF program names (its PT_INTERP), when its program
// headers and the name lie within `head`; nothing otherwise (a static
// program, or a header this reads no further than `head`).
std::optional<std::string> elfInterpreter(std::string_view head);

// The kind of computer an ELF program is made for, in words ("64-bit ARM"),
// when this computer is not one that runs it; nothing for a program of this
// computer's kind (or one it also runs: 32-bit x86 on x86-64, 32-bit ARM on
// 64-bit ARM), a kind this does not know, or no ELF header.
std::optional<std::string> elfOtherMachine(std::string_view head);

// How many bytes of an ELF program elfInterpreter() is given.
inline constexpr size_t kElfHeadBytes = 4096;

// The dynamic loaders tried, in order, for an ELF program that names none:
// those of x86-64, 64-bit ARM and 32-bit ARM.
inline constexpr std::string_view kDynamicLoaders[] {
    "/lib64/ld-linux-x86-64.so.2",
    "/lib/ld-linux-aarch64.so.1",
    "/lib/ld-linux-armhf.so.3",
};

// For a link the view would show (its extension is exactly ".htm") to a
// local page that is missing as spelled: the path of the one page that
// matches it without regard to letter case; nothing otherwise. The view is
// then sent there by the program instead.
std::optional<std::string> pageInOtherCase(platform::FileSystem& files, std::string_view address);

// True when the navigation is the program's own navigate() to the local file
// at `path`, which is shown whatever its extension's letter case.
bool isProgramNavigationTo(const platform::Navigation& navigation, std::string_view path);

enum class LinkDecision {
    ShowInView,
    // Handed to the desktop at once.
    OpenWithShell,
    // Handed to the desktop at once when it is the first hand-off of a user
    // gesture, otherwise when the rate of hand-offs allows it.
    OpenWithShellWhenRateAllows,
    // Handed to the desktop only when it is the first hand-off of a user
    // gesture.
    OpenWithShellOncePerGesture,
    Refuse,
};

// The address of the page that started a navigation, or "" for the program's
// own. A server redirect comes from the address being loaded, not from the
// page still shown; a navigation a press started comes from the document the
// press went to, when that document said; anything else from the page the
// main frame shows, whose frames may have started it too (see decideLink).
std::string initiatorOf(const platform::Navigation& navigation);

// True when the navigation may be taken as one of the menu's own pages': its
// initiator is inside the menu folder and, when no press names the document
// that started it, so is every document the page's frames show (a frame's
// own blank or inline document aside, which its parent wrote).
bool startedByMenuPage(const platform::Navigation& navigation, std::string_view menuFolder);

LinkDecision decideLink(const platform::Navigation& navigation, std::string_view menuFolder);

// Bounds the hand-offs that no user asked for: a page that opens a document
// as it loads is a legitimate menu, a page that clicks its links by script in
// a loop is not. The first hand-off of each user gesture goes at once; any
// other takes a token from a bucket that holds kBurst and gains one every
// kRefillInterval. A script that runs in answer to one click and clicks many
// links gets the click's one hand-off and then the bucket's.
class HandOffLimiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBurst = 3;
    static constexpr Clock::duration kRefillInterval = std::chrono::seconds(1);

    // True when a hand-off at `now`, started by `userGesture` (0 for none),
    // may go ahead.
    bool allow(Clock::time_point now, std::uint64_t userGesture);

    // True for the first hand-off of a user gesture, never without one.
    bool firstOfGesture(std::uint64_t userGesture);

private:
    std::uint64_t m_lastGesture = 0;
    int m_tokens = kBurst;
    // When the bucket last gained a token or was last full.
    Clock::time_point m_refilledAt {};
    bool m_started = false;
};

}
