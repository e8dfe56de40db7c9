#pragma once
// The recursive search of a folder for files matching a list of masks.
//
// A folder's files are reported mask by mask, then its subfolders are
// searched in listing order; a file that several masks match is reported
// once. Symbolic links to folders are not followed, so a link cannot make
// the search run in circles.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace engine {

class clsdirsearch {
public:
    bool searchinsubfolders = true;

    // Raised when a folder (ending in "\") is entered.
    std::function<void(const std::string& folder)> searching;
    // Raised for each new matching file: its folder (ending in "\") and name.
    std::function<void(const std::string& folder, const std::string& fileName)> found;
    // Raised for a folder (ending in "\") that cannot be listed; the search
    // goes on without it.
    std::function<void(const std::string& folder)> unreadable;
    // Lets window events run while the search goes on.
    std::function<void()> pump;

    // Searches folder for the masks, separated by "|".
    void findfiles(std::string folder, std::string_view masks);

private:
    void searchFolder(const std::string& folder);
    void yield() const;

    std::vector<std::string> masks_;
    // Paths reported by the current search.
    std::unordered_set<std::string> filesfound_;
};

// The masks of the two folder scans.
inline constexpr std::string_view kCustomScanMasks =
    "*.exe|*.dll|*.bat|*.com|*.pif|*.hta|*.scr|*.ocx|*.cmd|*.vbs|*.js|*.inf|*.reg|*.scr";
inline constexpr std::string_view kSystemScanMasks =
    "*.exe|*.dll|*.bat|*.com|*.pif|*.hta|*.scr|*.ocx|*.cmd|*.vbs|*.js|*.reg|*.scr|*.cpl";

}  // namespace engine
