#include "scanner/engine/folder_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace engine;

namespace {

// A folder listing that only ends once the window has let its events run a
// few times: a search that listed on the window thread would wait here for
// the whole patience and find the window never ran.
struct SlowFolder {
    static constexpr int kTurnsNeeded = 3;

    FolderListing operator()(const std::string& folder)
    {
        const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (turns < kTurnsNeeded && std::chrono::steady_clock::now() < patience)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        turnsWhileListing = turns.load();
        if (folder == "C:\\slow\\")
            return std::vector<platform::FolderEntry>{{"a.exe", false, false}, {"sub", true, false}};
        return std::vector<platform::FolderEntry>{{"b.com", false, false}};
    }

    std::atomic<int> turns = 0;
    int turnsWhileListing = 0;
};

}  // namespace

TEST(FolderSearch, TheWindowRunsWhileASlowFolderIsListed)
{
    SlowFolder slow;
    std::vector<std::string> found;
    FolderSearch search;
    search.listFolder = [&slow](const std::string& folder) { return slow(folder); };
    search.pump = [&slow] { ++slow.turns; };
    search.listAside = true;
    search.found = [&found](const std::string& folder, const std::string& name) { found.push_back(folder + name); };

    search.search("C:\\slow", "*.exe|*.com");

    EXPECT_GE(slow.turnsWhileListing, SlowFolder::kTurnsNeeded);
    EXPECT_EQ(found, (std::vector<std::string>{"C:\\slow\\a.exe", "C:\\slow\\sub\\b.com"}));
}

TEST(FolderSearch, UnlessAskedFoldersAreListedInPlace)
{
    std::vector<std::thread::id> listedOn;
    FolderSearch search;
    search.pump = [] {};
    search.listFolder = [&listedOn](const std::string&) {
        listedOn.push_back(std::this_thread::get_id());
        return FolderListing{std::vector<platform::FolderEntry>{}};
    };
    search.search("C:\\empty", "*.exe");
    EXPECT_EQ(listedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
}
