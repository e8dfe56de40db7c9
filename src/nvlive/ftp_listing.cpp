/*
 * Turns the text of a LIST reply into a CFtpFiles collection. parseListing cuts the text into
 * lines, squeezes each run of spaces to one space and splits on the spaces that remain. A line
 * with nine or more fields is read as a Unix entry and any shorter line as a DOS entry. Both
 * readers fill one CFtpFile, share readSize for the size column and readNumber for every number,
 * and leave a field at its default when its text cannot be read. Entries whose name ends up empty,
 * "." or ".." are skipped.
 */
#include "nvlive/ftp_listing.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace nvlive {

namespace {

// Splits at every single space, so two adjacent spaces would give an empty field; parseListing
// passes only text already run through collapsedSpaces. A trailing space yields a final empty
// field, e.g. "a b " gives "a", "b", "".
std::vector<std::string> splitOnSpaces(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto space = line.find(' ', start);
        const auto end = space == std::string_view::npos ? line.size() : space;
        fields.emplace_back(line.substr(start, end - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return fields;
}

// Rebuilds a name that held spaces by joining the fields from index from onward with one space
// each; from past the end gives an empty string.
std::string joined(const std::vector<std::string>& fields, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < fields.size(); ++i) {
        if (i > from)
            text += ' ';
        text += fields[i];
    }
    return text;
}

// Accepts only text that is wholly one number that fits Number: empty text, trailing characters
// such as "12x" or an out-of-range value fail and leave value untouched, so callers keep their
// default.
template <typename Number>
bool readNumber(std::string_view text, Number& value)
{
    Number parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc{} || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

// A negative size leaves the state Unknown and FileSize 0, e.g. "-1"; "3000000000" (too big for 32
// bits) or "abc" becomes Unreadable.
void readSize(std::string_view text, CFtpFile& file)
{
    std::int64_t size = 0;
    if (!readNumber(text, size) || size > std::numeric_limits<std::int32_t>::max()) {
        file.SizeState = FileSizeState::Unreadable;
    } else if (size >= 0) {
        file.FileSize = static_cast<std::int32_t>(size);
        file.SizeState = FileSizeState::Known;
    }
}

// Matches exact-case English abbreviations only: "Mar" gives 3, while "mar" or "March" gives 0.
int monthNumber(std::string_view name)
{
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto it = std::find(kMonths.begin(), kMonths.end(), name);
    return it == kMonths.end() ? 0 : static_cast<int>(it - kMonths.begin()) + 1;
}

// Expects permissions, link count, owner, group, size, month, day, year-or-time, then the name;
// the caller guarantees at least nine fields. For a link ('l') with an eleventh field, that field
// is stored as FilePath, and the entry counts as a directory when the last segment of that path
// has no dot.
void parseUnixLine(const std::vector<std::string>& fields, int currentYear, CFtpFile& file)
{
    file.IsDirectory = fields[0].starts_with('d');
    if (fields[0].starts_with('l') && fields.size() > 10) {
        file.FilePath = fields[10];
        const auto slash = file.FilePath.rfind('/');
        const std::string last = slash == std::string::npos ? file.FilePath : file.FilePath.substr(slash + 1);
        file.IsDirectory = last.find('.') == std::string::npos;
    }
    file.Permissions = fields[0];
    file.Owner = fields[2];
    file.Group = fields[3];
    readSize(fields[4], file);
    file.Filename = joined(fields, 8);
    // A time such as "12:00" in the year column dates the entry to currentYear; an unreadable year
    // leaves LastWriteTime all zero. The time of day is never stored, so "Jan 5 12:00" becomes
    // currentYear-01-05 00:00.
    int year = 0;
    if (fields[7].find(':') != std::string::npos)
        year = currentYear;
    else if (!readNumber(fields[7], year))
        return;
    const int month = monthNumber(fields[5]);
    int day = 0;
    if (month != 0 && readNumber(fields[6], day) && day >= 1 && day <= 31)
        file.LastWriteTime = {year, month, day, 0, 0};
}

// "01-05-24" or "01-05-2024" and "12:00PM" (or "12:00").
ListingDate dosDate(std::string_view dateText, std::string_view timeText)
{
    ListingDate date;
    // Both date separators must exist; otherwise the whole date stays unknown (all zero).
    const auto first = dateText.find_first_of("-/");
    const auto second = dateText.find_first_of("-/", first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return {};
    int month = 0;
    int day = 0;
    int year = 0;
    if (!readNumber(dateText.substr(0, first), month)
        || !readNumber(dateText.substr(first + 1, second - first - 1), day)
        || !readNumber(dateText.substr(second + 1), year) || month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    // The year text's length decides: two digits pivot at 30, so "24" gives 2024 and "95" gives
    // 1995, while "2024" is kept as is.
    if (dateText.size() - second - 1 <= 2)
        year += year < 30 ? 2000 : 1900;
    date = {year, month, day, 0, 0};

    // The time is optional: without a colon or a readable hour the date keeps 00:00. A 12-hour
    // suffix converts, e.g. "1:05PM" gives 13:05 and "12:30AM" gives 00:30.
    const auto colon = timeText.find(':');
    int hour = 0;
    int minute = 0;
    if (colon == std::string_view::npos || !readNumber(timeText.substr(0, colon), hour))
        return date;
    std::string_view rest = timeText.substr(colon + 1);
    const bool pm = rest.ends_with("PM") || rest.ends_with("pm");
    const bool am = rest.ends_with("AM") || rest.ends_with("am");
    if (pm || am)
        rest.remove_suffix(2);
    if (!readNumber(rest, minute))
        return date;
    if (pm && hour < 12)
        hour += 12;
    if (am && hour == 12)
        hour = 0;
    date.hour = hour;
    date.minute = minute;
    return date;
}

// DOS lines hold date, time, then "<DIR>" or a size, then the name, which may contain spaces.
// Fewer than four fields leave Filename empty, so parseListing drops the entry.
void parseDosLine(const std::vector<std::string>& fields, CFtpFile& file)
{
    if (fields.size() < 4)
        return;
    if (fields[2] == "<DIR>")
        file.IsDirectory = true;
    else
        readSize(fields[2], file);
    file.Filename = joined(fields, 3);
    file.LastWriteTime = dosDate(fields[0], fields[1]);
}

// Keeps the first space of each run, so column padding like "a   b" becomes "a b"; a single
// leading space survives.
std::string collapsedSpaces(std::string_view line)
{
    std::string text;
    for (const char c : line)
        if (c != ' ' || text.empty() || text.back() != ' ')
            text += c;
    return text;
}

}  // namespace

CFtpFiles parseListing(std::string_view text, int currentYear)
{
    CFtpFiles files;
    std::size_t start = 0;
    // The last line is read even without a closing LF, and a CR before the LF is removed.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        if (raw.ends_with('\r'))
            raw.remove_suffix(1);
        const std::string line = collapsedSpaces(raw);
        if (line.empty() || platform::startsWithIgnoringCase(line, "total"))
            continue;
        const auto fields = splitOnSpaces(line);
        CFtpFile file;
        if (fields.size() >= 9)
            parseUnixLine(fields, currentYear, file);
        else
            parseDosLine(fields, file);
        if (file.Filename == "." || file.Filename == ".." || file.Filename.empty())
            continue;
        files.Add(std::move(file));
    }
    return files;
}

}  // namespace nvlive
