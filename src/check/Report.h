#pragma once
// What the checker found in a menu folder: the lines that say what the
// launcher will do with it, and the problems, each tied to a file and line.

#include <string>
#include <vector>

namespace qvz::check {

enum class Severity {
    // Worth knowing, changes nothing about how the menu works.
    Note,
    // The menu works, but not as its author probably meant.
    Warning,
    // Something the menu promises does not work.
    Error,
};

struct Finding {
    // Relative to the menu folder ("autorun.inf", "docs/page2.htm").
    std::string file;
    // From 1; 0 when the finding is about the file as a whole.
    int line = 0;
    Severity severity = Severity::Note;
    std::string text;
};

struct Report {
    std::string folder;
    // What the launcher will do, one line each, in the order it does it.
    std::vector<std::string> actions;
    std::vector<Finding> findings;
    int pages = 0;
    int links = 0;

    void add(std::string file, int line, Severity severity, std::string text)
    {
        findings.push_back({ std::move(file), line, severity, std::move(text) });
    }
    int count(Severity severity) const;
};

// 0 when nothing but notes was found, 1 with warnings, 2 with errors.
int exitStatus(const Report& report);

// "file:line: warning: text" lines, the actions before them and a summary line
// after them.
std::string formatText(const Report& report);

// The same as one JSON object, for other tools.
std::string formatJson(const Report& report);

}
