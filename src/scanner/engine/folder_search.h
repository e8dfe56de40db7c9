#pragma once
// The recursive search of a folder for files matching a list of masks.
//
// A folder's files are reported mask by mask, then its subfolders are
// searched in listing order; a file that several masks match is reported
// once. Symbolic links to folders are not followed, so a link cannot make
// the search run in circles.

#include "platform/files.h"

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace engine {

using FolderListing = std::optional<std::vector<platform::FolderEntry>>;
using ListFolder = std::function<FolderListing(const std::string& folder)>;

// Lists folders on a thread of its own, one at a time, so that a folder that
// is slow to list (a network share, a failing disk) never holds the window
// thread: it lets the window's events run while it waits.
class FolderLister {
public:
    explicit FolderLister(ListFolder listFolder);
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    // The listing of folder; pump runs at least every kPumpInterval until
    // it is there.
    FolderListing list(const std::string& folder, const std::function<void()>& pump);

private:
    void run();

    ListFolder listFolder_;
    std::mutex guard_;
    std::condition_variable wake_;
    std::optional<std::string> request_;
    std::promise<FolderListing> answer_;
    bool stopping_ = false;
    std::thread thread_;
};

// clsdirsearch: searches a folder tree, reporting through the callbacks below.
class FolderSearch {
public:
    // searchinsubfolders: subfolders are searched too.
    bool includeSubfolders = true;

    // Raised when a folder (ending in "\") is entered.
    std::function<void(const std::string& folder)> searching;
    // Raised for each new matching file: its folder (ending in "\") and name.
    std::function<void(const std::string& folder, const std::string& fileName)> found;
    // Raised for a folder (ending in "\") that cannot be listed; the search
    // goes on without it.
    std::function<void(const std::string& folder)> unreadable;
    // Lets window events run while the search goes on.
    std::function<void()> pump;
    // With pump set: each folder is listed on a helper thread while pump
    // runs, so that a slow folder never holds a window. The hand-over costs
    // time a search without a window need not spend.
    bool listAside = false;
    // Lists one folder (every entry); the file system's listing unless set.
    ListFolder listFolder;

    // findfiles: searches folder for the masks, separated by "|".
    void search(std::string folder, std::string_view masks);

private:
    void searchFolder(const std::string& folder);
    void yield() const;
    FolderListing listingOf(const std::string& folder);

    std::vector<std::string> masks_;
    // Paths reported by the current search.
    std::unordered_set<std::string> filesfound_;
    std::unique_ptr<FolderLister> lister_;
};

// The masks of the two folder scans.
inline constexpr std::string_view kCustomScanMasks =
    "*.exe|*.dll|*.bat|*.com|*.pif|*.hta|*.scr|*.ocx|*.cmd|*.vbs|*.js|*.inf|*.reg|*.scr";
inline constexpr std::string_view kSystemScanMasks =
    "*.exe|*.dll|*.bat|*.com|*.pif|*.hta|*.scr|*.ocx|*.cmd|*.vbs|*.js|*.reg|*.scr|*.cpl";

}  // namespace engine
