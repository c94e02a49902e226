// The check of autorun.inf: how the launcher's reader lists the file, and
// what the launcher decides from each [form] key it reads.

#include "check/CheckContext.h"

#include "mainwindow/MenuWindowDesign.h"
#include "platform/AsciiText.h"
#include "settings/LaunchSettings.h"
#include "settings/MenuFolder.h"
#include "startup/Splash.h"

#include <algorithm>
#include <map>
#include <vector>

namespace qvz::check {

namespace {

// Key names match whatever their letter case, as the launcher's lookups do.
bool isKnownKey(std::string_view name)
{
    return std::any_of(form::kKeyNames.begin(), form::kKeyNames.end(),
        [&](std::string_view key) { return equalsIgnoringAsciiCase(key, name); });
}

// Levenshtein distance ignoring letter case, kept in one row: row holds the previous row until
// overwritten, and diagonal holds its value at j-1. "Scn" against "scin" gives 1, one insertion.
size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            size_t cost = asciiLower(a[i - 1]) == asciiLower(b[j - 1]) ? 0 : 1;
            // Deleting from a (the value above), inserting into a (the value to the left), or
            // keeping or replacing a letter (diagonal plus cost).
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + cost });
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known key an unknown one is probably a misspelling of, or nothing when
// none is close.
std::optional<std::string_view> nearestKey(std::string_view name)
{
    std::optional<std::string_view> best;
    // A key must be at most max(2, length / 3) edits away. "Musik" (5 letters) allows 2 edits,
    // "UseSplashh" (10 letters) allows 3. The strict < keeps the first key in kKeyNames on a tie.
    size_t bestDistance = std::max<size_t>(2, name.size() / 3) + 1;
    for (std::string_view key : form::kKeyNames) {
        size_t distance = editDistance(name, key);
        if (distance < bestDistance) {
            best = key;
            bestDistance = distance;
        }
    }
    return best;
}

bool isFormSection(const std::optional<std::string>& section)
{
    // A line before any section has no section and is never in [form].
    return section && equalsIgnoringAsciiCase(*section, kFormSection);
}

class SettingsCheck {
public:
    // m_reader reads the same settings path that readFile locates, through the same file system.
    explicit SettingsCheck(CheckContext& context)
        : m(context)
        , m_reader(context.files, settingsPath(context.files))
    {
    }

    void run()
    {
        // readFile must run first: it fills m_formLines, which every lookup below reads. The
        // splash and music steps fill m.form, which checkMenu uses to choose the later checks.
        readFile();
        checkSplashSettings();
        checkCaption();
        checkSize();
        checkSkin();
        checkMusicSettings();
    }

private:
    // Every finding of this check belongs to the settings file.
    void add(int line, Severity severity, std::string text) { m.report.add(m_file, line, severity, std::move(text)); }

    // The [form] line the launcher's lookup of `key` reads, as the reader
    // listed it; nothing when the key is absent.
    const ProfileLine* formLine(std::string_view key) const
    {
        // Stored lower case at listSetting, so "USESPLASH" and "UseSplash" find the same line.
        auto found = m_formLines.find(asciiLowered(key));
        return found == m_formLines.end() ? nullptr : &found->second;
    }

    int lineOf(std::string_view key) const
    {
        const ProfileLine* line = formLine(key);
        return line ? line->number : 0;
    }

    std::optional<std::string> valueOf(std::string_view key) const
    {
        const ProfileLine* line = formLine(key);
        return line ? std::optional(line->value) : std::nullopt;
    }

    // "Key (line 7): '640px'" or "Key: absent".
    std::string described(std::string_view key) const
    {
        std::optional<std::string> value = valueOf(key);
        if (!value)
            return std::string(key) + ": absent";
        return std::string(key) + " (line " + std::to_string(lineOf(key)) + "): " + quoted(*value);
    }

    // True when the key holds text that is not a number, which the launcher
    // reads as the key's default.
    bool holdsNoNumber(std::string_view key) const
    {
        std::optional<std::string> value = valueOf(key);
        // An empty value does not count as text here, so it draws no warning.
        return value && !value->empty() && !parseInteger(*value);
    }

    int32_t integerSetting(const IntegerKey& key)
    {
        // The value is the reader's own; the warning only explains how the reader came to it.
        int32_t value = readSetting(m_reader, key);
        std::string name(key.name);
        if (holdsNoNumber(key.name))
            add(lineOf(key.name), Severity::Warning,
                name + ": " + quoted(*valueOf(key.name))
                    + " is not a whole number (words and trailing characters are not read), so " + name
                    + " takes its default " + std::to_string(key.defaultValue));
        return value;
    }

    bool booleanSetting(const BooleanKey& key)
    {
        bool value = readSetting(m_reader, key);
        // "yes" or "on" draws this warning: only numbers are read, so the key reads as false.
        if (holdsNoNumber(key.name))
            add(lineOf(key.name), Severity::Warning,
                std::string(key.name) + ": " + quoted(*valueOf(key.name))
                    + " reads as false (off): only numbers count, write 1 for on");
        return value;
    }

    // A key that the launcher reads only under a condition that does not hold.
    void unread(std::string_view key, std::string_view condition)
    {
        // Notes only keys present in the first [form] section; absent ones need no word.
        if (valueOf(key))
            add(lineOf(key), Severity::Note, std::string(key) + " is read only when " + std::string(condition) + ": ignored");
    }

    void readFile()
    {
        std::string path = settingsPath(m.files);
        std::optional<std::string> located = m.locate(path, m_file, 0, "the settings file");
        std::optional<std::string> bytes;
        // One byte past the launcher's limit, so that listProfile can tell a file the launcher
        // cuts short.
        if (located)
            bytes = platform::readFileHead(m.files, *located, kMaxProfileBytes + 1);
        // With nothing listed, m_formLines stays empty and every later lookup reports its key as
        // absent.
        if (!bytes) {
            add(0, Severity::Note,
                located ? "cannot be read: every setting takes its default" : "not found: every setting takes its default");
            return;
        }
        listFile(listProfile(*bytes));
    }

    void listFile(const ProfileListing& listing)
    {
        if (listing.byteOrderMark)
            add(1, Severity::Note, "starts with a UTF-8 byte-order mark, which is skipped");
        if (listing.truncated)
            add(0, Severity::Warning,
                "longer than the launcher reads: only its first " + std::to_string(kMaxProfileBytes) + " bytes are read");
        // Stays 0 when no [form] header opens a section that is read; header lines count from 1.
        int formHeader = 0;
        for (const ProfileLine& line : listing.lines) {
            if (line.kind == ProfileLine::Kind::Section)
                listHeader(line, formHeader);
            else if (line.kind == ProfileLine::Kind::Setting || line.kind == ProfileLine::Kind::NotUnderstood)
                listSetting(line);
        }
        if (formHeader == 0)
            add(0, Severity::Warning, "no [form] section: every setting takes its default");
        else
            m.action("Settings: " + m_file + ", section [form] at line " + std::to_string(formHeader));
    }

    void listHeader(const ProfileLine& line, int& formHeader)
    {
        bool isForm = isFormSection(line.section);
        // repeats holds the line of the first header of the same name; a later [form] is ignored
        // as a whole, so it draws a warning, other sections only a note.
        if (line.repeats != 0)
            add(line.number, isForm ? Severity::Warning : Severity::Note,
                "section [" + *line.section + "] repeats line " + std::to_string(line.repeats) + ": the first one wins"
                    + (isForm ? ", and every setting in this one is ignored" : ""));
        else if (isForm)
            formHeader = line.number;
    }

    // A setting or a line not understood, as the reader reached it.
    void listSetting(const ProfileLine& line)
    {
        using Reading = ProfileLine::Reading;
        bool setting = line.kind == ProfileLine::Kind::Setting;
        // A setting before any header is warned about; a line not understood there passes without
        // a word.
        if (line.reading == Reading::BeforeAnySection && setting)
            add(line.number, Severity::Warning,
                quoted(line.key) + " comes before any section header, so it belongs to no section: ignored");
        // Only lines of the first [form] section are checked further, as only those are read.
        if (line.reading == Reading::BeforeAnySection || line.reading == Reading::InRepeatedSection
            || !isFormSection(line.section))
            return;
        if (!setting) {
            add(line.number, Severity::Warning, "line not understood (no \"=\"): ignored");
            return;
        }
        // The first occurrence was stored earlier, so each key is stored once, with the line the
        // launcher reads.
        if (line.reading == Reading::RepeatedKey) {
            add(line.number, Severity::Warning,
                quoted(line.key) + " repeats line " + std::to_string(line.repeats)
                    + ": the first one wins, and this value " + quoted(line.value) + " is ignored");
            return;
        }
        // Unknown keys are stored too, so that described can show their line and value.
        m_formLines.emplace(asciiLowered(line.key), line);
        if (!isKnownKey(line.key)) {
            std::optional<std::string_view> nearest = nearestKey(line.key);
            add(line.number, Severity::Warning,
                "unknown key " + quoted(line.key) + ": ignored"
                    + (nearest ? "; did you mean " + quoted(*nearest) + "?" : std::string()));
        }
        if (line.readAsWindows1252)
            add(line.number, Severity::Note,
                quoted(line.key) + ": the value is not UTF-8 and is read as Windows-1252: " + quoted(line.value));
        if (line.cut)
            add(line.number, Severity::Warning, quoted(line.key) + ": the value is longer than 2047 characters and is cut there");
    }

    void checkSplashSettings()
    {
        m.form.useSplash = booleanSetting(form::kUseSplash);
        if (!m.form.useSplash) {
            m.action(described(form::kUseSplash.name) + " -> no splash");
            // Each of these keys present in [form] gets a note that it is ignored.
            for (const IntegerKey& key : { form::kEffect, form::kDelaySplash, form::kSplashWidth, form::kSplashHeight })
                unread(key.name, "UseSplash is on");
            return;
        }
        int32_t effect = integerSetting(form::kEffect);
        int index = effectIndexFor(effect);
        // When the index differs from the setting, the setting was outside the effect table, and
        // the splash uses the index.
        if (index != effect)
            add(lineOf(form::kEffect.name), Severity::Warning,
                "Effect " + std::to_string(effect) + " is outside 0 to " + std::to_string(kEffects.size() - 1)
                    + ": the splash uses " + std::to_string(index) + " (" + std::string(kEffects[index].name)
                    + ") instead");
        int32_t delay = integerSetting(form::kDelaySplash);
        if (revealMillisecondsFor(delay) != delay) {
            add(lineOf(form::kDelaySplash.name), Severity::Warning,
                "DelaySplash " + std::to_string(delay) + " is longer than the longest reveal: the splash is revealed over "
                    + std::to_string(kMaxRevealMilliseconds) + " ms");
            // Replaced with the reveal time used, so that the action line below shows what the
            // splash does.
            delay = revealMillisecondsFor(delay);
        }
        // References, so that the sizes, raised to the minimum below, land in m.form for the
        // splash picture check.
        int32_t& width = m.form.splashWidth;
        int32_t& height = m.form.splashHeight;
        width = integerSetting(form::kSplashWidth);
        height = integerSetting(form::kSplashHeight);
        // Warns per side before the sides are raised: SplashWidth 0 draws a warning and becomes
        // design::kMinimumSplashSide.
        for (auto [key, side] : { std::pair { form::kSplashWidth.name, width }, std::pair { form::kSplashHeight.name, height } }) {
            if (side < design::kMinimumSplashSide)
                add(lineOf(key), Severity::Warning,
                    std::string(key) + " " + std::to_string(side) + " is no usable size: the splash is "
                        + std::to_string(design::kMinimumSplashSide) + " pixel across");
        }
        width = std::max(width, design::kMinimumSplashSide);
        height = std::max(height, design::kMinimumSplashSide);
        m.action(described(form::kUseSplash.name) + " -> splash shown, " + sizeText(width, height)
            + ", revealed by effect " + std::to_string(index) + " (" + std::string(kEffects[index].name) + ") over "
            + std::to_string(delay) + " ms");
    }

    void checkCaption()
    {
        std::optional<std::string> caption = valueOf(form::kCaption.name);
        // The action pairs the raw line with the title the reader gives, which is the default only
        // when Caption is missing.
        m.action(described(form::kCaption.name) + " -> title " + quoted(readSetting(m_reader, form::kCaption)));
        if (caption && caption->empty())
            add(lineOf(form::kCaption.name), Severity::Note,
                "Caption is empty: the title bar shows no text (only a missing Caption gives "
                    + quoted(form::kCaption.defaultValue) + ")");
    }

    void checkSize()
    {
        std::string size = readSetting(m_reader, form::kSize);
        std::string_view name = form::kSize.name;
        // Custom returns after reading its two sizes; the other cases go on to note that those
        // sizes are ignored.
        switch (sizeFor(size)) {
        case WindowSize::Maximised:
            m.action(described(name) + " -> the window is maximised");
            break;
        case WindowSize::Custom: {
            int32_t width = integerSetting(form::kCustomWidth);
            int32_t height = integerSetting(form::kCustomHeight);
            m.action(described(name) + " -> the window is " + sizeText(width, height)
                + " (outer size; the skin's minimum still applies)");
            return;
        }
        case WindowSize::Designed:
            explainDesignedSize(size);
            break;
        }
        // "Custorm" is written as the messages in explainDesignedSize spell the value the launcher
        // takes.
        unread(form::kCustomWidth.name, "size is Custorm");
        unread(form::kCustomHeight.name, "size is Custorm");
    }

    void explainDesignedSize(const std::string& size)
    {
        std::string keeps = "the window keeps its designed " + sizeText(design::kMainWindowSize.width, design::kMainWindowSize.height);
        m.action(described(form::kSize.name) + " -> " + keeps);
        int line = lineOf(form::kSize.name);
        // Equal except for letter case, since an exact match would have been Maximised:
        // "fullscreen" gets here.
        if (equalsIgnoringAsciiCase(size, kFullscreen))
            add(line, Severity::Warning, "size: " + quoted(size) + " is not 'Fullscreen' (letter case counts): " + keeps);
        else if (equalsIgnoringAsciiCase(size, kCustomSize) || equalsIgnoringAsciiCase(size, "Custom"))
            add(line, Severity::Warning,
                "size: " + quoted(size) + " is not 'Custorm' (spelt so, letter case counts): " + keeps);
        else if (!size.empty())
            add(line, Severity::Warning, "size: " + quoted(size) + " is neither 'Fullscreen' nor 'Custorm': " + keeps);
    }

    void checkSkin()
    {
        std::string scin = readSetting(m_reader, form::kScin);
        // No skin means the design's DeepBlue; a theme file skin gets its own check later in
        // checkMenu.
        m.form.skin = skinFor(scin);
        std::string_view name = form::kScin.name;
        if (m.form.skin) {
            bool themeFile = *m.form.skin == UIStyle::FromThemeFile;
            m.action(described(name) + " -> skin " + scin
                + (themeFile ? " (theme read from " + std::string(kThemeFileName) + ")" : ""));
            return;
        }
        m.action(described(name) + " -> skin DeepBlue (the design's)");
        int line = lineOf(name);
        // Absent: the default itself matches no skin name, so this is only a note.
        if (!valueOf(name)) {
            add(line, Severity::Note,
                "scin is absent: its default " + quoted(form::kScin.defaultValue)
                    + " matches no skin name ('MacOS' is one), so the skin is DeepBlue");
            return;
        }
        std::string names;
        // A name that matches while ignoring letter case differs only in case; otherwise every
        // name is gathered for the final message.
        for (const SkinName& row : kSkinNames) {
            if (equalsIgnoringAsciiCase(scin, row.name)) {
                add(line, Severity::Warning,
                    "scin: " + quoted(scin) + " is not " + quoted(row.name) + " (letter case counts): the skin stays DeepBlue");
                return;
            }
            names += (names.empty() ? "" : ", ") + std::string(row.name);
        }
        add(line, Severity::Warning, "scin: " + quoted(scin) + " is no skin name (" + names + "): the skin stays DeepBlue");
    }

    void checkMusicSettings()
    {
        // The file name and its line are kept for the music check that checkMenu runs afterwards.
        m.form.music = booleanSetting(form::kMusic);
        if (!m.form.music) {
            m.action(described(form::kMusic.name) + " -> no background music");
            unread(form::kMusicFile.name, "music is on");
            return;
        }
        m.action(described(form::kMusic.name) + " -> background music on; " + described(form::kMusicFile.name));
        m.form.musicFile = readSetting(m_reader, form::kMusicFile);
        m.form.musicFileLine = lineOf(form::kMusicFile.name);
    }

    CheckContext& m;
    // Declared before m_reader, though neither reads the other in the constructor.
    const std::string m_file { kSettingsFileName };
    // The launcher's own reader, so that every value is the one it reads.
    SettingsReader m_reader;
    // The lines of the first [form] section that lookups read, by key in
    // lower case, as the reader listed them.
    std::map<std::string, ProfileLine> m_formLines;
};

}

void checkSettings(CheckContext& context)
{
    // A temporary that does the whole check in run and is gone after it.
    SettingsCheck(context).run();
}

}
