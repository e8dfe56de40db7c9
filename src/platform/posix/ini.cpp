/*
 * Reads and writes key=value entries of sectioned text files for the two profile calls below. Both
 * first split the whole text with scan into Line records that point into it by offsets.
 * findSection and findKey then pick the first matching section and key, comparing names without
 * case. Reading returns the unquoted value or the default, cut to the caller's size. Writing edits
 * the text at those offsets, keeps the file's line ends, and replaces the whole file.
 */
#include "platform/ini.h"

#include "platform/files.h"
#include "platform/text.h"

#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One line of the file, without its line end.
struct Line {
    // Any non-blank line not starting with '[' is an Entry, even without '=' (then hasValue is
    // false), so a line starting with ';' is an Entry named by its whole text; blank lines are
    // Other.
    enum Kind { Section, Entry, Other };
    Kind kind = Other;
    // Offsets into the scanned text. end excludes the '\n' and any '\r' before it.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;    // where the next line starts
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // trimmed; entries only
    bool hasValue = false;   // the line has "="
};

// Skips a leading UTF-8 byte order mark. For example, "[A]\r\nk = v\n" gives a Section A and an
// Entry k with value v. Names and values are views into content, so content must outlive the
// lines.
std::vector<Line> scan(std::string_view content)
{
    std::vector<Line> lines;
    std::size_t pos = content.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < content.size()) {
        Line line;
        line.begin = pos;
        std::size_t newline = content.find('\n', pos);
        line.next = newline == std::string_view::npos ? content.size() : newline + 1;
        line.end = newline == std::string_view::npos ? content.size() : newline;
        // A CR LF line end leaves no '\r' in the line's text.
        if (line.end > line.begin && content[line.end - 1] == '\r')
            --line.end;
        std::string_view text = trimBlanks(content.substr(line.begin, line.end - line.begin));
        if (!text.empty() && text.front() == '[') {
            std::size_t close = text.rfind(']');
            line.kind = Line::Section;
            // A header without ']' takes the rest of the line as its name; text after the last ']'
            // is dropped.
            line.name = trimBlanks(text.substr(1, close == std::string_view::npos ? text.npos : close - 1));
        } else if (!text.empty()) {
            std::size_t eq = text.find('=');
            line.kind = Line::Entry;
            // Without '=', eq is npos and the name is the whole line.
            line.name = trimBlanks(text.substr(0, eq));
            line.hasValue = eq != std::string_view::npos;
            if (line.hasValue)
                line.value = trimBlanks(text.substr(eq + 1));
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// The lines [first, last) of the first section with a name; the lines
// before the first section header form the section "". header is the
// index of the header line, or npos for that first section.
struct SectionSpan {
    std::size_t header;
    std::size_t first;
    std::size_t last;
};

// Stops at each header and once past the end. When the section before it matched, its span ends
// there. An empty name matches the lines before the first header, which may be none: for "[a]\n"
// and "" it returns {npos, 0, 0}.
std::optional<SectionSpan> findSection(const std::vector<Line>& lines, std::string_view name)
{
    name = trimBlanks(name);
    std::size_t header = std::string_view::npos;
    bool matches = name.empty();
    // i == lines.size() stands for a header after the last line, which closes the last section.
    for (std::size_t i = 0; i <= lines.size(); ++i) {
        if (i < lines.size() && lines[i].kind != Line::Section)
            continue;
        if (matches)
            return SectionSpan{header, header == std::string_view::npos ? 0 : header + 1, i};
        if (i < lines.size()) {
            header = i;
            matches = equalsIgnoringCase(lines[i].name, name);
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> findKey(const std::vector<Line>& lines, const SectionSpan& span, std::string_view key)
{
    key = trimBlanks(key);
    for (std::size_t i = span.first; i < span.last; ++i) {
        if (lines[i].kind == Line::Entry && equalsIgnoringCase(lines[i].name, key))
            return i;
    }
    return std::nullopt;
}

// A name without a folder lives in the Windows folder.
std::string profilePath(std::string_view fileName)
{
    // Any '\\', '/' or ':' marks a path, which is used unchanged.
    if (fileName.find_first_of("\\/:") == std::string_view::npos)
        return windowsFolder() + '\\' + std::string(fileName);
    return std::string(fileName);
}

std::string_view withoutQuotes(std::string_view value)
{
    // Removes one pair of quotes only when the same quote opens and closes the value: "\"a\""
    // gives a, while "'a\"" stays as it is.
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// At most size - 1 bytes are kept; size 0 gives an empty string.
std::string limited(std::string_view text, std::uint32_t size)
{
    if (size == 0)
        return {};
    std::size_t cut = size - 1;
    if (text.size() <= cut)
        return std::string(text);
    // Moves the cut back off UTF-8 continuation bytes. For "abé" (61 62 C3 A9) and size 4, cut
    // starts at 3 on A9 and stops at 2, giving "ab".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut));
}

// What ends the file's last line before more is appended: nothing when it
// ends in LF, the LF of a CR LF that lacks it, else a whole line end.
std::string_view missingLineEnd(std::string_view content, std::string_view eol)
{
    if (content.empty() || content.back() == '\n')
        return {};
    if (content.back() == '\r')
        return "\n";
    return eol;
}

}  // namespace

// Trailing spaces of the default are dropped. A missing file, section or key, or a key line
// without '=', yields the default, and every result passes through limited.
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                     std::uint32_t size, std::string_view fileName)
{
    while (!defaultValue.empty() && defaultValue.back() == ' ')
        defaultValue.remove_suffix(1);
    auto content = readWholeFile(profilePath(fileName));
    if (!content)
        return limited(defaultValue, size);
    auto lines = scan(*content);
    auto span = findSection(lines, section);
    auto found = span ? findKey(lines, *span, key) : std::nullopt;
    if (!found || !lines[*found].hasValue)
        return limited(defaultValue, size);
    return limited(withoutQuotes(lines[*found].value), size);
}

// Refuses read-only files and folders, and creates a missing file. An existing key's line is
// rewritten, a new key goes after its section's last entry, and a new section is appended at the
// end.
bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                                std::string_view fileName)
{
    std::string path = profilePath(fileName);
    std::uint32_t attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;

    auto existing = readWholeFile(path);
    if (!existing && attributes != INVALID_FILE_ATTRIBUTES)
        return false;  // there but unreadable: never replace it blindly
    std::string content = existing.value_or(std::string());
    // LF is used only when the file has LF and no CR LF anywhere; an empty or new file gets CR LF.
    bool lf = content.find('\n') != std::string::npos && content.find("\r\n") == std::string::npos;
    std::string eol = lf ? "\n" : "\r\n";
    auto lines = scan(content);
    auto span = findSection(lines, section);
    std::string entry = std::string(trimBlanks(key)) + '=' + std::string(value);

    if (auto found = span ? findKey(lines, *span, key) : std::nullopt) {
        const Line& line = lines[*found];
        // Only [begin, end) is replaced, so the old line end stays; the name keeps the spelling
        // found in the file.
        content.replace(line.begin, line.end - line.begin, std::string(line.name) + '=' + std::string(value));
    } else if (span) {
        // After the section's last entry, or right after its header.
        std::size_t at = span->header != std::string_view::npos ? lines[span->header].next
            : content.starts_with(kByteOrderMark)               ? kByteOrderMark.size()
                                                                : 0;
        // Lines after the last entry that are not entries, such as blank lines, stay after the new
        // one.
        for (std::size_t i = span->first; i < span->last; ++i) {
            if (lines[i].kind == Line::Entry)
                at = lines[i].next;
        }
        // At the very end of a file whose last line has no line end, that line is ended first.
        if (at == content.size())
            entry.insert(0, missingLineEnd(content, eol));
        content.insert(at, entry + eol);
    } else {
        content += missingLineEnd(content, eol);
        content += '[' + std::string(trimBlanks(section)) + ']' + eol + entry + eol;
    }
    // Only a Written result from writeFileReplacing counts as success.
    return writeFileReplacing(path, content) == ReplaceResult::Written;
}

}  // namespace platform
