#pragma once
// The desktop's shell: starting programs, and opening files and addresses with
// the programs the desktop associates with them.
//
// Implemented (gtk/GioShell): a program is started in the given folder with
// posix_spawn(), which returns the error of the child's exec itself, so a
// start that the system refused is known for certain whatever the file's
// mode bits said, and a file exec() cannot run is never run again through
// /bin/sh behind the program's back; any local file or address goes to its
// default handler through GIO,
// launched without waiting for it. The Open With dialogue is GTK's
// application chooser for the file's content type, or for
// "x-scheme-handler/<scheme>" when the target is an address.
// Which files are programs is the program's rule, not the shell's.

#include <string>
#include <vector>

namespace qvz::platform {

// How a start or an open ended, as far as the shell can tell before the
// target has run.
enum class ShellOutcome {
    Started,
    // No such file, or a target that names neither a file nor an address.
    NotFound,
    // The program exists but could not be started.
    CannotStart,
    // Nothing on the desktop opens this kind of file or address.
    NoAssociation,
};

// How a start ended and, when it failed, the system's reason ("Permission
// denied", "No such file or directory").
struct ProgramStart {
    ShellOutcome outcome = ShellOutcome::Started;
    std::string reason;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Starts the program at the absolute path `command[0]`, with the rest of
    // `command` as its arguments, in `directory` (when not empty) as its
    // working folder, detached: nothing waits for it. Returns once it has
    // been started or the system has refused to start it (NotFound when the
    // program, or the interpreter its "#!" line names, is missing;
    // CannotStart for any other refusal), never when it ends.
    virtual ProgramStart startProgram(const std::vector<std::string>& command, const std::string& directory) = 0;

    // Opens a file (a path or a "file:" URI) or an address with its default
    // handler, as a document: a program file is opened, never started.
    virtual ShellOutcome open(const std::string& target) = 0;

    // Brings up the Open With dialogue for a local file or an address and
    // returns at once; the program the user picks opens it. A target with
    // neither a path nor a scheme brings up nothing.
    virtual void openWith(const std::string& target) = 0;
};

}
