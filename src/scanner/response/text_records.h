#pragma once
// The "|"-separated line records of the history, the quarantine index and
// the safe list.
//
// A field may hold what would split its record: a POSIX file name can hold
// CR and LF, and a caller may give "|". Written, these become private-use
// characters the way Windows names spell the characters they cannot hold
// (U+F000 plus the code, platform/files.h): CR is U+F00D, LF U+F00A and
// "|" U+F07C. Read, U+F00D and U+F00A become CR and LF again; U+F07C stays,
// as it is already how a Windows name spells "|" and names the same file.
// Text holding none of these private-use characters reads back unchanged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace response {

using TextRecord = std::vector<std::string>;

// The caps of a record file and of one of its lines. A record is one
// detection or one quarantined file, about 100 to 300 bytes; 16 MB holds
// some 60,000 to 150,000 of them, more than anyone handles, let alone reads
// on one page, yet little enough to read and show in a moment. One line
// holds a path, a file name or two and a few short fields: a Windows path
// has at most 32,767 characters, each at most 3 bytes as written (96 KB),
// so 256 KB is past any record the program writes.
inline constexpr std::size_t kMaxRecordFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxRecordLineBytes = std::size_t{256} << 10;

// The records of a text: lines end in CR LF (a lone LF is taken too), a
// line that is empty after trimming blanks is skipped, a line longer than
// kMaxRecordLineBytes is left out (counted in longLines when given), and
// every other line is split at "|".
std::vector<TextRecord> parseRecords(std::string_view text, std::size_t* longLines = nullptr);

// What of a record file could not be read, as the user is told.
struct RecordReadProblem {
    std::string file;           // its Windows path
    std::string reason;         // why no record was read ("it is a pipe"); empty when lines were left out
    std::size_t longLines = 0;  // lines longer than kMaxRecordLineBytes, left out

    // "C:\app\threatlog.sig was not read: it is a pipe."
    std::string text() const;
};

struct RecordFile {
    std::vector<TextRecord> records;
    std::optional<RecordReadProblem> problem;  // none when the file was read whole or is missing
};

// The records of a file, which must be a plain file of at most
// kMaxRecordFileBytes; a missing file has none and no problem.
RecordFile readRecordFile(std::string_view windowsPath);

// The fields, each mapped as above, joined by "|", then CR LF.
std::string recordLine(const TextRecord& record);

// The field at a position, or "" past the last one.
inline const std::string& field(const TextRecord& record, std::size_t index)
{
    static const std::string kNone;
    return index < record.size() ? record[index] : kNone;
}

}  // namespace response
