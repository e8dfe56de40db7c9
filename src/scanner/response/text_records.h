#pragma once
// The "|"-separated line records of the history and the quarantine index.

#include <string>
#include <string_view>
#include <vector>

namespace response {

using TextRecord = std::vector<std::string>;

// The records of a text: lines end in CR LF (a lone LF is taken too), a
// line that is empty after trimming blanks is skipped, and every other
// line is split at "|".
std::vector<TextRecord> parseRecords(std::string_view text);
// The records of a file; none when it is missing or cannot be read.
std::vector<TextRecord> readRecords(std::string_view windowsPath);

// The fields joined by "|", then CR LF.
std::string recordLine(const TextRecord& record);

// The field at a position, or "" past the last one.
inline const std::string& field(const TextRecord& record, std::size_t index)
{
    static const std::string kNone;
    return index < record.size() ? record[index] : kNone;
}

}  // namespace response
