// Feeds arbitrary bytes to the record reader, and as fields to the record
// writer: any text parses, and whatever the fields hold, a written record
// reads back as one record with the same fields ("|" as its Windows
// spelling, U+F07C).

#include "scanner/response/text_records.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string asRead(std::string_view field)
{
    std::string out;
    for (char c : field)
        out += c == '|' ? std::string("\xEF\x81\xBC") : std::string(1, c);
    return out;
}

bool blank(const std::string& line)
{
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const response::TextRecord& record : response::parseRecords(text)) {
        if (record.empty())
            std::abort();
    }

    // The input as fields, cut at NUL bytes.
    response::TextRecord fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            fields.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    const std::string line = response::recordLine(fields);
    if (line.find('\n') != line.size() - 1)
        std::abort();
    const std::vector<response::TextRecord> back = response::parseRecords(line);
    // A record that is all blanks, or too long, is not read back: both are
    // what the reader skips.
    if (blank(line.substr(0, line.size() - 2)) || line.size() - 2 > response::kMaxRecordLineBytes)
        return back.empty() ? 0 : (std::abort(), 0);
    if (back.size() != 1 || back[0].size() != fields.size())
        std::abort();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // CR and LF come back; a field that held U+F00D or U+F00A as text
        // comes back as CR or LF, which is the one thing the mapping gives up.
        if (fields[i].find("\xEF\x80\x8D") != std::string::npos || fields[i].find("\xEF\x80\x8A") != std::string::npos)
            continue;
        if (back[0][i] != asRead(fields[i]))
            std::abort();
    }
    return 0;
}
