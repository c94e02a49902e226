#include "settings/LaunchSettings.h"

#include "settings/MenuFolder.h"
#include "settings/SettingsText.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace qvz {

using settings::isLineEnd;
using settings::kByteOrderMark;
using settings::NameAndValue;
using settings::splitNameAndValue;
using settings::withoutBlanks;
using settings::withoutLeadingBlanks;

namespace {

// The reader's buffer on Windows holds 2048 bytes including the terminator, and
// menus are written against that limit.
constexpr size_t kMaxValueBytes = 2047;

// Blanks of the profile format: a form feed is part of a name or value.
constexpr std::string_view kBlanks = " \t\v";

bool isBlank(char c)
{
    return kBlanks.find(c) != std::string_view::npos;
}

// A value as the file holds it, already trimmed and unquoted, in UTF-8 and
// within the length limit. The limit is on the characters the file holds. A
// Windows-1252 value has one byte a character, so it is cut to 2047 bytes
// before it is converted (its UTF-8 form may then be longer). A UTF-8 value is
// cut to 2047 bytes of the file as well, the 8-bit limit the buffer sets,
// backing off to the start of a character so that no character is split.
std::string valueFromFileText(std::string_view text)
{
    if (!settings::isValidUtf8(text))
        return settings::windows1252ToUtf8(text.substr(0, kMaxValueBytes));
    if (text.size() > kMaxValueBytes) {
        size_t cut = kMaxValueBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text = text.substr(0, cut);
    }
    return std::string(text);
}

// The name inside "[...]": up to the first "]", or to the end of the line when
// it is missing, without blanks at either end.
std::string_view sectionName(std::string_view headerLine)
{
    std::string_view name = headerLine.substr(1);
    return withoutBlanks(name.substr(0, name.find(']')), kBlanks);
}

// Bytes of a profile held in memory, handed out as a file would.
class BytesSource {
public:
    explicit BytesSource(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    std::optional<size_t> read(char* buffer, size_t size)
    {
        size_t count = std::min(size, m_bytes.size());
        std::copy_n(m_bytes.data(), count, buffer);
        m_bytes.remove_prefix(count);
        return count;
    }

private:
    std::string_view m_bytes;
};

// What ends a line the reader gives: a carriage return is told apart from the
// other line ends only so that a CR LF pair can be counted as one line, as an
// editor counts it.
enum class LineEnd { CarriageReturn, LineFeed, Nul, EndOfFile };

// Splits what a source gives into lines, reading a chunk at a time. It stops
// after kMaxProfileBytes, and keeps only the first kMaxLineBytes of a line, so
// a huge file costs no more than that however it is made.
template<typename Source>
class LineReader {
public:
    explicit LineReader(Source& source)
        : m_source(source)
    {
    }

    // The next line, without its end, in `line`, and what ended it in `end`;
    // false when there is none. A run of blanks is kept only up to
    // kMaxValueBytes + 1 of them: blanks around a name or value are trimmed
    // anyway, and a longer run inside a value reaches past the value's cut,
    // so no result changes.
    bool next(std::string& line, LineEnd& end)
    {
        line.clear();
        end = LineEnd::EndOfFile;
        bool started = false;
        size_t blankRun = 0;
        for (;;) {
            if (m_position == m_end && !refill())
                return started;
            started = true;
            while (m_position < m_end) {
                char c = m_chunk[m_position++];
                if (isLineEnd(c)) {
                    end = c == '\r' ? LineEnd::CarriageReturn : c == '\n' ? LineEnd::LineFeed : LineEnd::Nul;
                    return true;
                }
                if (!isBlank(c))
                    blankRun = 0;
                else if (++blankRun > kMaxValueBytes + 1)
                    continue;
                if (line.size() < kMaxLineBytes)
                    line += c;
            }
        }
    }

private:
    bool refill()
    {
        if (m_scanned >= kMaxProfileBytes)
            return false;
        // A read error ends the file where it happened.
        std::optional<size_t> count = m_source.read(m_chunk.data(), std::min(m_chunk.size(), kMaxProfileBytes - m_scanned));
        if (!count || *count == 0) {
            m_scanned = kMaxProfileBytes;
            return false;
        }
        m_scanned += *count;
        m_position = 0;
        m_end = *count;
        return true;
    }

    Source& m_source;
    std::array<char, 16384> m_chunk {};
    size_t m_position = 0;
    size_t m_end = 0;
    size_t m_scanned = 0;
};

// Keeps, for a listing, which sections and keys came first, so that each line
// can say whether a lookup reads it: only the first section of a name is
// read, and in it only the first of duplicate keys.
class ListingBuilder {
public:
    explicit ListingBuilder(ProfileListing& listing)
        : m_listing(listing)
    {
    }

    void byteOrderMark() { m_listing.byteOrderMark = true; }

    void header(int number, std::string_view name)
    {
        ProfileLine& entry = add(number, ProfileLine::Kind::Section);
        m_section = std::string(name);
        entry.section = m_section;
        auto [first, isNew] = m_sections.emplace(asciiLowered(name), number);
        m_sectionRepeats = isNew ? 0 : first->second;
        entry.repeats = m_sectionRepeats;
        m_keys.clear();
    }

    void line(int number, ProfileLine::Kind kind)
    {
        ProfileLine& entry = add(number, kind);
        if (kind == ProfileLine::Kind::NotUnderstood)
            placeInSection(entry);
    }

    void setting(int number, std::string_view line, const NameAndValue& setting)
    {
        ProfileLine& entry = add(number, ProfileLine::Kind::Setting);
        entry.key = std::string(setting.name);
        entry.rawValue = std::string(line.substr(line.find('=') + 1));
        entry.value = valueFromFileText(setting.value);
        entry.readAsWindows1252 = !settings::isValidUtf8(setting.value);
        entry.cut = setting.value.size() > kMaxValueBytes;
        if (!placeInSection(entry))
            return;
        auto [first, isNew] = m_keys.emplace(asciiLowered(setting.name), number);
        if (!isNew) {
            entry.reading = ProfileLine::Reading::RepeatedKey;
            entry.repeats = first->second;
        }
    }

private:
    ProfileLine& add(int number, ProfileLine::Kind kind)
    {
        ProfileLine& entry = m_listing.lines.emplace_back();
        entry.number = number;
        entry.kind = kind;
        return entry;
    }

    // Gives the line its section; false when a lookup never reaches it.
    bool placeInSection(ProfileLine& entry)
    {
        entry.section = m_section;
        if (!m_section) {
            entry.reading = ProfileLine::Reading::BeforeAnySection;
            return false;
        }
        if (m_sectionRepeats != 0) {
            entry.reading = ProfileLine::Reading::InRepeatedSection;
            entry.repeats = m_sectionRepeats;
            return false;
        }
        return true;
    }

    ProfileListing& m_listing;
    std::optional<std::string> m_section;
    // The line of the earlier section the current one repeats, or 0.
    int m_sectionRepeats = 0;
    // First lines of sections and of keys in the current section, by name in
    // lower case.
    std::map<std::string, int> m_sections;
    std::map<std::string, int> m_keys;
};

struct Lookup {
    std::string_view section;
    std::string_view key;
};

// The one reader of a profile. It looks `lookup` up, when given; and when
// `listing` is given it goes on to the end of what it scans and lists every
// line with what it made of it. The lookup's answer is the same either way:
// the listing only watches.
template<typename Source>
std::optional<std::string> readProfile(Source& source, std::optional<Lookup> lookup, ProfileListing* listing)
{
    std::optional<ListingBuilder> builder;
    if (listing)
        builder.emplace(*listing);
    LineReader<Source> lines(source);
    std::string lineBytes;
    LineEnd end = LineEnd::EndOfFile;
    LineEnd previousEnd = LineEnd::EndOfFile;
    bool firstLine = true;
    int number = 0;
    // Lines before the first section header belong to no section.
    bool inWantedSection = false;
    bool lookupDone = !lookup;
    std::optional<std::string> found;
    while (lines.next(lineBytes, end)) {
        std::string_view line = lineBytes;
        // The reader sees an empty line between CR and LF; it changes nothing
        // but the count an editor shows.
        bool betweenCrAndLf = previousEnd == LineEnd::CarriageReturn && line.empty() && end == LineEnd::LineFeed;
        previousEnd = end;
        if (betweenCrAndLf)
            continue;
        ++number;
        if (firstLine && line.starts_with(kByteOrderMark)) {
            line.remove_prefix(kByteOrderMark.size());
            if (builder)
                builder->byteOrderMark();
        }
        firstLine = false;
        line = withoutLeadingBlanks(line, kBlanks);

        if (line.empty() || line.front() == ';') {
            if (builder)
                builder->line(number, line.empty() ? ProfileLine::Kind::Blank : ProfileLine::Kind::Comment);
            continue;
        }
        if (line.front() == '[') {
            std::string_view name = sectionName(line);
            if (builder)
                builder->header(number, name);
            // Only the first section of the wanted name is read, so the lookup
            // ends with it, whatever name the next section has; without a
            // listing the rest of the file is never read.
            if (!lookupDone && inWantedSection) {
                lookupDone = true;
                if (!builder)
                    return std::nullopt;
            }
            inWantedSection = !lookupDone && equalsIgnoringAsciiCase(name, lookup->section);
            continue;
        }
        std::optional<NameAndValue> setting = splitNameAndValue(line, kBlanks);
        if (builder) {
            if (setting)
                builder->setting(number, line, *setting);
            else
                builder->line(number, ProfileLine::Kind::NotUnderstood);
        }
        if (inWantedSection && !lookupDone && setting && equalsIgnoringAsciiCase(setting->name, lookup->key)) {
            found = valueFromFileText(setting->value);
            lookupDone = true;
            inWantedSection = false;
            if (!builder)
                return found;
        }
    }
    return found;
}

std::optional<int32_t> parseHexadecimal(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    uint32_t pattern = 0;
    for (char c : digits) {
        std::optional<int> digit = settings::hexDigitValue(c);
        if (!digit)
            return std::nullopt;
        // A ninth significant digit no longer fits in 32 bits.
        if (pattern > 0x0FFFFFFFu)
            return std::nullopt;
        pattern = (pattern << 4) | static_cast<uint32_t>(*digit);
    }
    return static_cast<int32_t>(pattern);
}

std::optional<int32_t> parseDecimal(std::string_view digits, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    constexpr int64_t kMagnitudeLimit = int64_t { 1 } << 31;
    int64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kMagnitudeLimit)
            return std::nullopt;
    }
    if (negative)
        return static_cast<int32_t>(-magnitude);
    if (magnitude == kMagnitudeLimit)
        return std::nullopt;
    return static_cast<int32_t>(magnitude);
}

}

std::string launchFolder(platform::FileSystem& fileSystem)
{
    std::string path = fileSystem.executablePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string launchFile(platform::FileSystem& fileSystem, std::string_view name)
{
    std::string path = launchFolder(fileSystem) + std::string(name);
    return platform::resolveWindowsCase(fileSystem, path).value_or(path);
}

std::string settingsPath(platform::FileSystem& fileSystem)
{
    return launchFile(fileSystem, kSettingsFileName);
}

std::string applicationTitle(std::string_view executablePath)
{
    size_t slash = executablePath.rfind('/');
    std::string_view fileName = slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    std::string title(fileName.substr(0, fileName.find('.')));
    for (size_t i = 1; i < title.size(); ++i)
        title[i] = asciiLower(title[i]);
    return title;
}

std::string errorBoxText(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

std::optional<int32_t> parseInteger(std::string_view text)
{
    if (text.starts_with('$'))
        return parseHexadecimal(text.substr(1));
    // "0x" alone has no digits after its prefix and so is rejected like "$".
    if (text.starts_with("0x") || text.starts_with("0X"))
        return parseHexadecimal(text.substr(2));
    // A sign is part of decimal numbers only: after one, "$10" or "0x10" is
    // no run of decimal digits and is refused.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return parseDecimal(text, negative);
}

std::optional<std::string> findProfileValue(
    std::string_view fileBytes, std::string_view section, std::string_view key)
{
    BytesSource source(fileBytes);
    return readProfile(source, Lookup { section, key }, nullptr);
}

std::optional<std::string> findProfileValue(
    platform::InputFile& file, std::string_view section, std::string_view key)
{
    return readProfile(file, Lookup { section, key }, nullptr);
}

ProfileListing listProfile(std::string_view fileBytes)
{
    ProfileListing listing;
    listing.truncated = fileBytes.size() > kMaxProfileBytes;
    BytesSource source(fileBytes);
    readProfile(source, std::nullopt, &listing);
    return listing;
}

SettingsReader::SettingsReader(platform::FileSystem& fileSystem, std::string path)
    : m_fileSystem(fileSystem)
    , m_path(std::move(path))
{
}

std::string SettingsReader::readString(
    std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::string reason;
    std::unique_ptr<platform::InputFile> file = m_fileSystem.openFile(m_path, reason);
    if (!file)
        return std::string(defaultValue);
    std::optional<std::string> value = findProfileValue(*file, section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

int32_t SettingsReader::readInteger(std::string_view section, std::string_view key, int32_t defaultValue) const
{
    return parseInteger(readString(section, key, "")).value_or(defaultValue);
}

bool SettingsReader::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

}
