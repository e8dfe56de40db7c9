#pragma once
// The update catalogue and the rule that decides what is offered.
//
// A catalogue line is comma-separated, without quoting: version, location,
// file name, size in bytes, an unused field, tool name, description (later
// fields are ignored). Lines end in CR LF; the first line with fewer than
// seven fields (the empty text after the last CR LF among them) ends the
// catalogue.
//
// A line is offered unless the first inventory entry whose file name
// (trimmed, lower-cased, taken as a pattern) matches the line's file name
// has a version that the line's does not exceed. Versions are compared as
// text, byte by byte, so 1.10 is lower than 1.9 and 2.0 higher than 10.0.

#include <string>
#include <string_view>
#include <vector>

namespace nvlive {

struct CatalogueItem {
    std::string version;   // "ver"
    std::string location;  // "location": an "http://" or "ftp://" address
    std::string exe;       // "exe": the file name in the application folder
    std::string size;      // "size": bytes, as the catalogue writes them
    std::string toolName;  // the item's text
    std::string desc;      // "desc"
};

std::vector<CatalogueItem> parseCatalogue(std::string_view text);

// Whether name matches pattern: "*" any run of characters, "?" one
// character, "#" one digit, "[...]" one character of the list (ranges
// "a-z"; "[!...]" one character not in it); anything else stands for
// itself, so a plain file name matches only itself. Case counts: callers
// lower-case both sides.
bool matchesNamePattern(std::string_view name, std::string_view pattern);

// The two fields of an inventory line ("version,file name,..."); an entry
// without a comma has no file name and matches nothing.
struct InventoryFields {
    std::string version;
    std::string fileName;
    bool complete = false;
};
InventoryFields inventoryFields(std::string_view entry);

// The index of the first inventory entry whose file name matches fileName
// (both trimmed and lower-cased; the entry's name is the pattern); -1 when none.
int findInventoryEntry(const std::vector<std::string>& inventory, std::string_view fileName);

// The catalogue lines to offer, in catalogue order.
std::vector<CatalogueItem> offeredUpdates(const std::vector<CatalogueItem>& catalogue,
                                          const std::vector<std::string>& inventory);

}  // namespace nvlive
