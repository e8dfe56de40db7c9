#include "scanner/engine/folder_search.h"

#include "platform/files.h"

namespace engine {

void clsdirsearch::findfiles(std::string folder, std::string_view masks)
{
    filesfound_.clear();
    masks_.clear();
    while (true) {
        std::size_t bar = masks.find('|');
        masks_.emplace_back(masks.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        masks.remove_prefix(bar + 1);
    }
    searchFolder(folder);
}

void clsdirsearch::searchFolder(const std::string& given)
{
    const std::string folder = given.ends_with('\\') ? given : given + '\\';
    if (searching)
        searching(folder);

    const auto listing = platform::readFolder(folder, "*");
    if (!listing) {
        if (unreadable)
            unreadable(folder);
        return;
    }
    std::vector<std::string> subfolders;
    for (const platform::FolderEntry& entry : *listing) {
        yield();
        if (entry.isDirectory && !entry.isLink)
            subfolders.push_back(entry.name);
    }
    // One listing serves every mask.
    for (const std::string& mask : masks_) {
        for (const platform::FolderEntry& entry : *listing) {
            if (entry.isDirectory || !platform::matchesMask(entry.name, mask))
                continue;
            // Names are unique without regard to case on Windows, not here:
            // two files whose names differ in case are both reported.
            if (filesfound_.insert(folder + entry.name).second && found)
                found(folder, entry.name);
        }
    }
    if (!searchinsubfolders)
        return;
    for (const std::string& name : subfolders) {
        searchFolder(folder + name + '\\');
        yield();
    }
}

void clsdirsearch::yield() const
{
    if (pump)
        pump();
}

}  // namespace engine
