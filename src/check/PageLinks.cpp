/*
 * Scans page text once, front to back, for href and src attribute values, counting lines as it
 * goes. run finds each '<', skips comments and passes the rest to readTag, which reads attribute
 * names and values and records each href and src with the line its name starts on. After a script
 * or style tag, readTag skips that element's text up to its closing tag. Every move that may pass
 * a newline goes through advanceTo so that m_line stays right. Only readName and the bare-value
 * loop step m_position directly, and they stop at any blank, so they never pass a newline.
 */
#include "check/PageLinks.h"

#include "settings/SettingsText.h"

#include <cctype>

namespace qvz::check {

namespace {

bool isSpace(char c)
{
    // The five ASCII whitespace characters of HTML; vertical tab is not one of them.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isNameCharacter(char c)
{
    // Any byte that is not a blank or a delimiter counts, so non-ASCII bytes are read as parts of
    // names.
    return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '<';
}

// Decodes only the references in the table; any other, such as "&#38;", stays as written:
// "a.htm?x=1&amp;y=2" becomes "a.htm?x=1&y=2".
std::string decodeReferences(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> kReferences[] {
        { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&#39;", '\'' },
    };
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (auto [reference, character] : kReferences) {
                if (text.substr(i, reference.size()) == reference) {
                    result += character;
                    // One less than the reference's length, because the loop's ++i steps over its
                    // last character.
                    i += reference.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result += text[i];
    }
    return result;
}

class Scanner {
public:
    explicit Scanner(std::string_view html)
        : m_html(html)
    {
    }

    std::vector<PageLink> run()
    {
        while (m_position < m_html.size()) {
            size_t open = m_html.find('<', m_position);
            if (open == std::string_view::npos)
                break;
            advanceTo(open + 1);
            // Only "<!--" opens a comment; "<!DOCTYPE" reaches readTag, which ignores it because
            // '!' is not a letter.
            if (m_html.substr(m_position, 3) == "!--") {
                skipPast("-->");
                continue;
            }
            // Closing tags and a bare "<" in text also end up here; readTag returns at once for
            // them and the loop goes on after the '<'.
            readTag();
        }
        return std::move(m_links);
    }

private:
    // Moves forward, counting the line ends passed.
    void advanceTo(size_t position)
    {
        for (; m_position < position && m_position < m_html.size(); ++m_position) {
            if (m_html[m_position] == '\n')
                ++m_line;
        }
    }

    void skipPast(std::string_view text)
    {
        size_t found = m_html.find(text, m_position);
        advanceTo(found == std::string_view::npos ? m_html.size() : found + text.size());
    }

    void skipSpaces()
    {
        while (m_position < m_html.size() && isSpace(m_html[m_position]))
            advanceTo(m_position + 1);
    }

    std::string readName()
    {
        size_t start = m_position;
        while (m_position < m_html.size() && isNameCharacter(m_html[m_position]))
            ++m_position;
        return asciiLowered(m_html.substr(start, m_position - start));
    }

    void readTag()
    {
        // No letter after '<' means no start tag, as in "</a>" or "a < b".
        if (m_position >= m_html.size() || !(std::isalpha(static_cast<unsigned char>(m_html[m_position]))))
            return;
        std::string tag = readName();
        for (;;) {
            skipSpaces();
            // A tag left open at the end of the text ends the scan.
            if (m_position >= m_html.size())
                return;
            char c = m_html[m_position];
            if (c == '>') {
                advanceTo(m_position + 1);
                break;
            }
            // Stray characters, such as the '/' of "<br/>" or a quote with no attribute before it,
            // are stepped over one at a time.
            if (!isNameCharacter(c)) {
                advanceTo(m_position + 1);
                continue;
            }
            // Taken before the value is read, because a quoted value may run over several lines.
            int line = m_line;
            std::string attribute = readName();
            skipSpaces();
            // An attribute without '=', such as "hidden", has no value; the loop goes on from the
            // character after its name.
            if (m_position >= m_html.size() || m_html[m_position] != '=')
                continue;
            advanceTo(m_position + 1);
            skipSpaces();
            std::string_view value = readValue();
            // href and src are recorded on every tag, so a link tag's style sheet or an img
            // picture is a link too, only not one that navigates.
            if (attribute == "href" || attribute == "src") {
                bool navigates = attribute == "href" ? (tag == "a" || tag == "area")
                                                     : (tag == "frame" || tag == "iframe");
                std::string target = decodeReferences(value);
                // Trimmed after decoding, so blanks written as references are trimmed as well.
                std::string_view trimmed = settings::withoutBlanks(target, " \t\n\r\f");
                m_links.push_back({ std::string(trimmed), line, navigates });
            }
        }
        // The text of a script or style sheet is not markup.
        if (tag == "script")
            skipToClosing("</script");
        else if (tag == "style")
            skipToClosing("</style");
    }

    void skipToClosing(std::string_view closing)
    {
        // Compares each '<' with the closing text, ignoring letter case, and stops on that '<' so
        // that run reads the closing tag as usual; without one the rest of the text is skipped.
        size_t found = m_html.find('<', m_position);
        while (found != std::string_view::npos
            && !equalsIgnoringAsciiCase(m_html.substr(found, closing.size()), closing))
            found = m_html.find('<', found + 1);
        advanceTo(found == std::string_view::npos ? m_html.size() : found);
    }

    std::string_view readValue()
    {
        if (m_position >= m_html.size())
            return {};
        char quote = m_html[m_position];
        if (quote == '"' || quote == '\'') {
            size_t start = m_position + 1;
            size_t end = m_html.find(quote, start);
            // An unclosed quote takes the rest of the text as the value; advanceTo then stops at
            // the end of the text.
            if (end == std::string_view::npos)
                end = m_html.size();
            advanceTo(end + 1);
            return m_html.substr(start, end - start);
        }
        size_t start = m_position;
        // A bare value ends at a blank or '>', so "href=a/b.htm>" gives "a/b.htm".
        while (m_position < m_html.size() && !isSpace(m_html[m_position]) && m_html[m_position] != '>')
            ++m_position;
        return m_html.substr(start, m_position - start);
    }

    // A view: the text must outlive the scanner, which extractLinks ensures by running it within
    // the call.
    std::string_view m_html;
    size_t m_position = 0;
    // Lines count from 1, as Finding lines do.
    int m_line = 1;
    std::vector<PageLink> m_links;
};

}

std::vector<PageLink> extractLinks(std::string_view html)
{
    // The scanner is used once: run moves its links out.
    return Scanner(html).run();
}

}
