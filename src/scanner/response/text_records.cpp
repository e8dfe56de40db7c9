#include "scanner/response/text_records.h"

#include "platform/files.h"
#include "platform/text.h"

namespace response {

std::vector<TextRecord> parseRecords(std::string_view text)
{
    std::vector<TextRecord> records;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (platform::trimBlanks(line).empty())
            continue;
        TextRecord record;
        for (;;) {
            std::size_t bar = line.find('|');
            record.emplace_back(line.substr(0, bar));
            if (bar == std::string_view::npos)
                break;
            line.remove_prefix(bar + 1);
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<TextRecord> readRecords(std::string_view windowsPath)
{
    std::optional<std::string> text = platform::readWholeFile(windowsPath);
    return text ? parseRecords(*text) : std::vector<TextRecord>{};
}

std::string recordLine(const TextRecord& record)
{
    std::string line;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0)
            line += '|';
        line += record[i];
    }
    return line + "\r\n";
}

}  // namespace response
