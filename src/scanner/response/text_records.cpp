/*
 * Writes and reads the "|"-separated line records. writtenField maps CR, LF and "|" in a field to
 * three-byte private-use characters, and readField turns only the CR and LF forms back.
 * parseRecords splits a text into lines and fields, leaving out blank and overlong lines.
 * readRecordFile caps the file's size and turns what could not be read into a RecordReadProblem.
 * recordLine joins one record into a line.
 */
#include "scanner/response/text_records.h"

#include "platform/own_file.h"
#include "platform/text.h"

#include <algorithm>

namespace response {

namespace {

// U+F000 plus an ASCII code, in UTF-8: EF, 80 or 81, then the low six bits.
constexpr char kLead = '\xEF';

// Worked for "|" (0x7C): 0x7C >> 6 is 1, giving 0x81, and 0x7C & 0x3F is 0x3C, giving 0xBC, so EF
// 81 BC. CR (0x0D) gives EF 80 8D.
void appendMapped(std::string& out, char c)
{
    const auto code = static_cast<unsigned char>(c);
    out += kLead;
    out += static_cast<char>(0x80 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// One field as written and as read back.
std::string writtenField(std::string_view field)
{
    // Fast path: a field with nothing to map is returned as it is.
    if (field.find_first_of("\r\n|") == std::string_view::npos)
        return std::string(field);
    std::string out;
    out.reserve(field.size() + 8);
    for (char c : field) {
        if (c == '\r' || c == '\n' || c == '|')
            appendMapped(out, c);
        else
            out += c;
    }
    return out;
}

std::string readField(std::string_view field)
{
    // Without the lead byte nothing can be mapped, so the field is returned unchanged.
    if (field.find(kLead) == std::string_view::npos)
        return std::string(field);
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The i + 2 < size test makes sure all three bytes exist before they are read. Only EF 80
        // 8D and EF 80 8A are decoded; any other sequence starting with EF, such as the one for
        // "|", is copied byte by byte.
        if (field[i] == kLead && i + 2 < field.size() && field[i + 1] == '\x80'
            && (field[i + 2] == '\x8D' || field[i + 2] == '\x8A')) {
            out += field[i + 2] == '\x8D' ? '\r' : '\n';
            i += 2;
            continue;
        }
        out += field[i];
    }
    return out;
}

}  // namespace

std::vector<TextRecord> parseRecords(std::string_view text, std::size_t* longLines)
{
    std::vector<TextRecord> records;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // When no LF is left, the last line is the whole rest of the text, so the loop ends after
        // it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The blank test is made on a trimmed view, but the line keeps its blanks, so fields keep
        // their spaces.
        if (platform::trimBlanks(line).empty())
            continue;
        if (line.size() > kMaxRecordLineBytes) {
            if (longLines)
                ++*longLines;
            continue;
        }
        TextRecord record;
        record.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), '|')) + 1);
        // substr(0, npos) takes the rest of the line, so the last field is always pushed: "a|b|"
        // gives "a", "b" and "".
        for (;;) {
            std::size_t bar = line.find('|');
            record.push_back(readField(line.substr(0, bar)));
            if (bar == std::string_view::npos)
                break;
            line.remove_prefix(bar + 1);
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::string RecordReadProblem::text() const
{
    if (!reason.empty())
        return file + " was not read: " + reason + ".";
    return file + ": " + std::to_string(longLines) + (longLines == 1 ? " line" : " lines") + " longer than "
        + platform::byteSizeText(kMaxRecordLineBytes) + " cannot be records and " + (longLines == 1 ? "was" : "were")
        + " left out.";
}

RecordFile readRecordFile(std::string_view windowsPath)
{
    RecordFile file;
    platform::OwnFileRead read = platform::readOwnFile(windowsPath, kMaxRecordFileBytes);
    if (read.status == platform::OwnReadStatus::Missing)
        return file;
    // Any status other than Missing or Read gives a problem with the reader's reason and no
    // records.
    if (read.status != platform::OwnReadStatus::Read) {
        file.problem = RecordReadProblem{std::string(windowsPath), std::move(read.reason)};
        return file;
    }
    std::size_t longLines = 0;
    file.records = parseRecords(read.content, &longLines);
    // The records that were read are returned along with the count of the lines left out.
    if (longLines > 0)
        file.problem = RecordReadProblem{std::string(windowsPath), {}, longLines};
    return file;
}

std::string recordLine(const TextRecord& record)
{
    std::string line;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0)
            line += '|';
        line += writtenField(record[i]);
    }
    // A record with no fields, or with one empty field, is written as CR LF alone, which
    // parseRecords skips as blank when it reads the line back.
    return line + "\r\n";
}

}  // namespace response
