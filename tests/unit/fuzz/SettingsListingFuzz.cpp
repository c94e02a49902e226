// Feeds arbitrary bytes as autorun.inf to the two uses of its reader: the
// listing the menu checker shows an author, and the lookups the launcher
// makes. For every input they must agree on every key of [form]: the line
// listed as read holds exactly the value a lookup gives, and a lookup finds a
// value exactly when the listing has such a line. The same holds for the
// first few other sections and keys the input itself names, and for the
// lookup that reads the file a chunk at a time, as the launcher does.

#include "settings/LaunchSettings.h"
#include "settings/MenuFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "the listing and the lookup disagree: %s\n", what);
        std::abort();
    }
}

// The input handed out a few bytes at a time, so that lines cross the
// reader's chunks.
class TrickleFile final : public qvz::platform::InputFile {
public:
    explicit TrickleFile(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    std::optional<size_t> read(char* buffer, size_t size) override
    {
        size_t count = std::min({ size, m_bytes.size(), size_t { 7 } });
        std::copy_n(m_bytes.data(), count, buffer);
        m_bytes.remove_prefix(count);
        return count;
    }
    bool seek(uint64_t) override { return false; }

private:
    std::string_view m_bytes;
};

std::string lowered(std::string_view text)
{
    return qvz::asciiLowered(text);
}

// How many section and key names from the input itself are checked besides
// the [form] keys; each costs a lookup through the whole input.
constexpr size_t kNamesFromInput = 16;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    qvz::ProfileListing listing = qvz::listProfile(input);

    // The value of each (section, key) the listing says a lookup reads.
    std::map<std::pair<std::string, std::string>, std::string> read;
    for (const qvz::ProfileLine& line : listing.lines) {
        if (line.kind != qvz::ProfileLine::Kind::Setting || line.reading != qvz::ProfileLine::Reading::Read)
            continue;
        require(line.section.has_value(), "a line read in no section");
        auto name = std::pair(lowered(*line.section), lowered(line.key));
        require(read.emplace(name, line.value).second, "two lines read for one key");
    }

    auto agree = [&](std::string_view section, std::string_view key) {
        auto listed = read.find({ lowered(section), lowered(key) });
        std::optional<std::string> value = qvz::findProfileValue(input, section, key);
        require(value.has_value() == (listed != read.end()), "presence of a key");
        if (value)
            require(*value == listed->second, "value of a key");
        TrickleFile file(input);
        require(qvz::findProfileValue(file, section, key) == value, "the file read a chunk at a time");
    };

    for (std::string_view key : qvz::form::kKeyNames)
        agree(qvz::kFormSection, key);
    size_t checked = 0;
    for (const auto& [name, value] : read) {
        if (checked++ == kNamesFromInput)
            break;
        agree(name.first, name.second);
    }
    return 0;
}
