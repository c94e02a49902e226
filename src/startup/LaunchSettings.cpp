#include "startup/LaunchSettings.h"

#include <algorithm>
#include <array>
#include <memory>

namespace qvz {

namespace {

// The reader's buffer on Windows holds 2048 bytes including the terminator, and
// menus are written against that limit.
constexpr size_t kMaxValueBytes = 2047;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v';
}

// A NUL byte counts as a line end so that no value, and therefore no path or
// caption built from one, can carry an embedded NUL into C interfaces.
bool isLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

std::string_view trimLeadingBlanks(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    return text.substr(start);
}

std::string_view trimBlanks(std::string_view text)
{
    text = trimLeadingBlanks(text);
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string_view withoutEnclosingQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                secondLow = 0xA0;
            if (lead == 0xED)
                secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                secondLow = 0x90;
            if (lead == 0xF4)
                secondHigh = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < secondLow || second > secondHigh)
            return false;
        for (size_t k = 2; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Code points of Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page
// leaves undefined keep their own value, as Windows' own conversion does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::string windows1252ToUtf8(std::string_view text)
{
    std::string utf8;
    utf8.reserve(text.size() * 2);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        char32_t codePoint = (byte >= 0x80 && byte <= 0x9F) ? kWindows1252High[byte - 0x80] : byte;
        if (codePoint < 0x80) {
            utf8 += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            utf8 += static_cast<char>(0xC0 | (codePoint >> 6));
            utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (codePoint >> 12));
            utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return utf8;
}

// The limit is on the characters the file holds. A Windows-1252 value has
// one byte a character, so it is cut to 2047 bytes before it is converted (its
// UTF-8 form may then be longer). A UTF-8 value is cut to 2047 bytes of the
// file as well, the 8-bit limit the buffer sets, backing off to the start of
// a character so that no character is split.
std::string valueFromRawText(std::string_view rawText)
{
    std::string_view text = withoutEnclosingQuotes(trimBlanks(rawText));
    if (!isValidUtf8(text))
        return windows1252ToUtf8(text.substr(0, kMaxValueBytes));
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
    return trimBlanks(name.substr(0, name.find(']')));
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

    // The next line, without its end, in `line`; false when there is none.
    // A run of blanks is kept only up to kMaxValueBytes + 1 of them: blanks
    // around a name or value are trimmed anyway, and a longer run inside a
    // value reaches past the value's cut, so no result changes.
    bool next(std::string& line)
    {
        line.clear();
        bool started = false;
        size_t blankRun = 0;
        for (;;) {
            if (m_position == m_end && !refill())
                return started;
            started = true;
            while (m_position < m_end) {
                char c = m_chunk[m_position++];
                if (isLineEnd(c))
                    return true;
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

template<typename Source>
std::optional<std::string> lookUp(Source& source, std::string_view section, std::string_view key)
{
    LineReader<Source> lines(source);
    std::string lineBytes;
    bool firstLine = true;
    // Lines before the first section header belong to no section.
    bool inWantedSection = false;
    while (lines.next(lineBytes)) {
        std::string_view line = lineBytes;
        if (firstLine && line.starts_with(kByteOrderMark))
            line.remove_prefix(kByteOrderMark.size());
        firstLine = false;
        line = trimLeadingBlanks(line);

        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // Only the first section of the wanted name is read, so the lookup
            // ends with it, whatever name the next section has; the rest of
            // the file is never read.
            if (inWantedSection)
                return std::nullopt;
            inWantedSection = equalsIgnoringAsciiCase(sectionName(line), section);
            continue;
        }
        if (!inWantedSection)
            continue;
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (equalsIgnoringAsciiCase(trimBlanks(line.substr(0, equals)), key))
            return valueFromRawText(line.substr(equals + 1));
    }
    return std::nullopt;
}

std::optional<int32_t> parseHexadecimal(std::string_view digits, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    uint32_t pattern = 0;
    for (char c : digits) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        // A ninth significant digit no longer fits in 32 bits.
        if (pattern > 0x0FFFFFFFu)
            return std::nullopt;
        pattern = (pattern << 4) | digit;
    }
    if (negative)
        pattern = 0u - pattern;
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

std::string settingsPath(platform::FileSystem& fileSystem)
{
    return launchFolder(fileSystem) + std::string(kSettingsFileName);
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
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.starts_with('$'))
        return parseHexadecimal(text.substr(1), negative);
    // "0x" alone has no digits after its prefix and so is rejected like "$".
    if (text.starts_with("0x") || text.starts_with("0X"))
        return parseHexadecimal(text.substr(2), negative);
    return parseDecimal(text, negative);
}

std::optional<std::string> findProfileValue(
    std::string_view fileBytes, std::string_view section, std::string_view key)
{
    BytesSource source(fileBytes);
    return lookUp(source, section, key);
}

std::optional<std::string> findProfileValue(
    platform::InputFile& file, std::string_view section, std::string_view key)
{
    return lookUp(file, section, key);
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
