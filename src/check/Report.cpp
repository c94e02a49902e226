/*
 * Turns a Report into the checker's outputs: a text listing, a JSON object and an exit status.
 * Both formats count findings by severity through Report::count and carry the page and link
 * totals. Both read the menu's bytes as UTF-8 through settings::bytesAsUtf8, the text listing once
 * as a whole and the JSON one string at a time before escaping.
 */
#include "check/Report.h"

#include "settings/SettingsText.h"

#include <algorithm>
#include <cstdio>

namespace qvz::check {

namespace {

std::string_view severityName(Severity severity)
{
    switch (severity) {
    case Severity::Note:
        return "note";
    case Severity::Warning:
        return "warning";
    case Severity::Error:
        return "error";
    }
    // Reached only by a value outside the three severities.
    return "error";
}

std::string counted(int count, std::string_view noun)
{
    // Plural by a plain "s": (1, "note") gives "1 note", (0, "error") gives "0 errors".
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// A JSON string is UTF-8, while a report holds file names and page text as
// the menu has them, often Windows-1252 bytes; those are read as such.
std::string jsonString(std::string_view bytes)
{
    std::string result = "\"";
    // Escaping follows the conversion, so it sees UTF-8; bytes of multi-byte sequences are 0x80
    // and above and pass through unchanged.
    for (char c : settings::bytesAsUtf8(bytes)) {
        switch (c) {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            // The cast matters because char may be signed: a UTF-8 byte such as 0xC3 would be
            // negative and compare below 0x20.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                result += escape;
            } else {
                result += c;
            }
        }
    }
    return result + "\"";
}

}

int Report::count(Severity severity) const
{
    return static_cast<int>(std::count_if(findings.begin(), findings.end(),
        [severity](const Finding& finding) { return finding.severity == severity; }));
}

int exitStatus(const Report& report)
{
    // Errors outrank warnings, whatever their counts; notes alone give 0.
    if (report.count(Severity::Error) > 0)
        return 2;
    if (report.count(Severity::Warning) > 0)
        return 1;
    return 0;
}

std::string formatText(const Report& report)
{
    std::string text = "Menu folder: " + report.folder + "\n";
    for (const std::string& action : report.actions)
        text += action + "\n";
    if (!report.findings.empty())
        text += "\n";
    for (const Finding& finding : report.findings) {
        text += finding.file;
        // A finding about a whole file shows no line: "file: note: text".
        if (finding.line > 0)
            text += ":" + std::to_string(finding.line);
        text += ": " + std::string(severityName(finding.severity)) + ": " + finding.text + "\n";
    }
    int errors = report.count(Severity::Error);
    int warnings = report.count(Severity::Warning);
    int notes = report.count(Severity::Note);
    std::string scope = counted(report.pages, "page") + ", " + counted(report.links, "link");
    // A clean summary names notes only when there are some: "clean (3 pages, 12 links, 1 note)".
    if (errors == 0 && warnings == 0)
        text += "qvzmenu-check: clean (" + scope + (notes ? ", " + counted(notes, "note") : "") + ")\n";
    else
        text += "qvzmenu-check: " + counted(errors, "error") + ", " + counted(warnings, "warning") + ", "
            + counted(notes, "note") + " (" + scope + ")\n";
    // A terminal reads UTF-8, while the names and texts quoted come as the
    // menu has them, often in Windows-1252; those bytes are read as such, as
    // the JSON reads them.
    return settings::bytesAsUtf8(text);
}

std::string formatJson(const Report& report)
{
    std::string json = "{\"folder\":" + jsonString(report.folder) + ",\"actions\":[";
    // A comma before every element but the first.
    for (size_t i = 0; i < report.actions.size(); ++i)
        json += (i ? "," : "") + jsonString(report.actions[i]);
    json += "],\"findings\":[";
    for (size_t i = 0; i < report.findings.size(); ++i) {
        const Finding& finding = report.findings[i];
        json += std::string(i ? "," : "") + "{\"file\":" + jsonString(finding.file) + ",\"line\":"
            + std::to_string(finding.line) + ",\"severity\":" + jsonString(severityName(finding.severity))
            + ",\"text\":" + jsonString(finding.text) + "}";
    }
    // The exit status is written out too, so a tool reading the JSON gets the status that
    // exitStatus gives the process.
    json += "],\"pages\":" + std::to_string(report.pages) + ",\"links\":" + std::to_string(report.links)
        + ",\"errors\":" + std::to_string(report.count(Severity::Error))
        + ",\"warnings\":" + std::to_string(report.count(Severity::Warning))
        + ",\"notes\":" + std::to_string(report.count(Severity::Note))
        + ",\"exitStatus\":" + std::to_string(exitStatus(report)) + "}\n";
    return json;
}

}
