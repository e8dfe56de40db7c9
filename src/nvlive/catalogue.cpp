/*
 * Turns catalogue text into items and picks the items to offer by matching each item's file name
 * against the inventory entries' name patterns. parseCatalogue splits lines on CR LF and fields on
 * commas. offeredUpdates asks findInventoryEntry for the first matching entry and compares
 * versions as strings. The wildcard matcher walks the name once, going back to the last star on a
 * mismatch, and hands bracket lists to matchList.
 */
#include "nvlive/catalogue.h"

#include "platform/text.h"

namespace nvlive {

namespace {

// Every comma starts a field, empty ones included: "a,,b" gives three fields, and an empty line
// gives one empty field.
std::vector<std::string_view> splitOnCommas(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

// The bracketed list that starts at pattern[0] == '[': whether c is one of
// it, and how long the list is; length 0 when the list never closes.
std::size_t matchList(std::string_view pattern, char c, bool& matched)
{
    std::size_t i = 1;
    bool negated = false;
    if (i < pattern.size() && pattern[i] == '!') {
        negated = true;
        ++i;
    }
    bool found = false;
    const std::size_t first = i;
    for (; i < pattern.size(); ++i) {
        // A ']' directly after "[" or "[!" is a member, not the end: "[]a]" lists ']' and 'a'.
        if (pattern[i] == ']' && i > first)
            break;
        // x-y is a range only when y is not the closing ']', so "[a-]" lists 'a' and '-'. Bounds
        // compare as unsigned bytes.
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            const auto low = static_cast<unsigned char>(pattern[i]);
            const auto high = static_cast<unsigned char>(pattern[i + 2]);
            const auto value = static_cast<unsigned char>(c);
            found = found || (value >= low && value <= high);
            i += 2;
        } else {
            found = found || pattern[i] == c;
        }
    }
    if (i >= pattern.size())
        return 0;
    // The returned length includes both brackets: "[!0-9]" gives 6.
    matched = found != negated;
    return i + 1;
}

}  // namespace

std::vector<CatalogueItem> parseCatalogue(std::string_view text)
{
    std::vector<CatalogueItem> items;
    std::size_t start = 0;
    // Uses <= so that text ending in CR LF still yields the empty final line, whose single field
    // stops the loop. A short line anywhere drops every later line.
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const auto fields = splitOnCommas(line);
        if (fields.size() < 7)
            break;
        // Field 4 is skipped: tool name and description come from fields 5 and 6.
        items.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3]),
                         std::string(fields[5]), std::string(fields[6])});
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
    return items;
}

bool matchesNamePattern(std::string_view name, std::string_view pattern)
{
    // Backtracking over the last "*" seen keeps this linear in practice and
    // free of recursion, whatever a hostile pattern holds.
    std::size_t n = 0, p = 0;
    // starPattern is the pattern index just after the last '*', npos until one is seen. starName
    // is how far that star has consumed the name.
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        bool step = false;
        std::size_t patternStep = 1;
        // Past the pattern's end, step stays false, so only a pending star can absorb the rest of
        // the name.
        if (p < pattern.size()) {
            const char token = pattern[p];
            if (token == '*') {
                starPattern = ++p;
                starName = n;
                continue;
            }
            if (token == '?')
                step = true;
            else if (token == '#')
                step = platform::asciiDigit(name[n]);
            else if (token == '[') {
                bool matched = false;
                const std::size_t length = matchList(pattern.substr(p), name[n], matched);
                if (length == 0)
                    step = name[n] == '[';  // an unclosed list is a plain "["
                else {
                    step = matched;
                    // A matched list uses its whole bracket text for one name character.
                    patternStep = length;
                }
            } else
                step = token == name[n];
        }
        if (step) {
            ++n;
            p += patternStep;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc" matches "abc*".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

InventoryFields inventoryFields(std::string_view entry)
{
    const auto fields = splitOnCommas(entry);
    // Without a comma the whole entry becomes the version and complete is false, so
    // findInventoryEntry skips it.
    if (fields.size() < 2)
        return {std::string(entry), {}, false};
    return {std::string(fields[0]), std::string(fields[1]), true};
}

int findInventoryEntry(const std::vector<std::string>& inventory, std::string_view fileName)
{
    const std::string name = platform::lowerCase(platform::trimSpaces(fileName));
    for (std::size_t i = 0; i < inventory.size(); ++i) {
        const InventoryFields fields = inventoryFields(inventory[i]);
        // The inventory's name is the pattern and the catalogue's name is the text matched. A
        // later entry that also matches is never looked at.
        if (fields.complete && matchesNamePattern(name, platform::lowerCase(platform::trimSpaces(fields.fileName))))
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<CatalogueItem> offeredUpdates(const std::vector<CatalogueItem>& catalogue,
                                          const std::vector<std::string>& inventory)
{
    std::vector<CatalogueItem> offered;
    for (const CatalogueItem& item : catalogue) {
        const int entry = findInventoryEntry(inventory, item.exe);
        // Byte-wise text comparison, as the inventory has always been read.
        if (entry >= 0 && item.version <= inventoryFields(inventory[std::size_t(entry)]).version)
            continue;
        offered.push_back(item);
    }
    return offered;
}

}  // namespace nvlive
