/*
 * Walks a folder tree depth first, looking for files that match a set of masks. FolderSearch lists
 * each folder once, reports new matches through its callbacks and recurses into subfolders. When
 * both pump and listAside are set, each listing goes to a FolderLister, whose single thread takes
 * one request at a time and hands the result back through a promise while the caller keeps
 * pumping.
 */
#include "scanner/engine/folder_search.h"

#include "platform/files.h"
#include "scanner/engine/pumped_wait.h"

namespace engine {

namespace {

FolderListing readWholeFolder(const std::string& folder)
{
    return platform::readFolder(folder, "*");
}

}  // namespace

// thread_ is declared last, so every other member is built before run starts on the new thread.
FolderLister::FolderLister(ListFolder listFolder) : listFolder_(std::move(listFolder)), thread_([this] { run(); }) {}

FolderLister::~FolderLister()
{
    {
        std::lock_guard lock(guard_);
        // Set under the lock so the waiting thread cannot miss it; a listing already in progress
        // finishes before join returns.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

FolderListing FolderLister::list(const std::string& folder, const std::function<void()>& pump)
{
    std::future<FolderListing> answer;
    {
        std::lock_guard lock(guard_);
        // Each request gets a fresh promise, because a promise can be fulfilled only once.
        answer_ = {};
        answer = answer_.get_future();
        request_ = folder;
    }
    wake_.notify_one();
    while (answer.wait_for(kPumpInterval) != std::future_status::ready)
        pump();
    return answer.get();
}

void FolderLister::run()
{
    std::unique_lock lock(guard_);
    while (true) {
        // stopping_ is checked first, so a request still pending at shutdown is dropped.
        wake_.wait(lock, [this] { return stopping_ || request_; });
        if (stopping_)
            return;
        const std::string folder = std::move(*request_);
        request_.reset();
        // The lock is released while listing, so a slow folder does not hold it.
        lock.unlock();
        FolderListing listing = listFolder_(folder);
        lock.lock();
        answer_.set_value(std::move(listing));
    }
}

void FolderSearch::search(std::string folder, std::string_view masks)
{
    filesfound_.clear();
    masks_.clear();
    while (true) {
        // Splitting on '|' keeps empty pieces: "a||b" yields three masks, the middle one empty.
        std::size_t bar = masks.find('|');
        masks_.emplace_back(masks.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        masks.remove_prefix(bar + 1);
    }
    // The lister lives only for this search; resetting it joins its thread.
    lister_ = pump && listAside ? std::make_unique<FolderLister>(listFolder ? listFolder : readWholeFolder) : nullptr;
    searchFolder(folder);
    lister_.reset();
}

FolderListing FolderSearch::listingOf(const std::string& folder)
{
    if (lister_)
        return lister_->list(folder, pump);
    return listFolder ? listFolder(folder) : readWholeFolder(folder);
}

void FolderSearch::searchFolder(const std::string& given)
{
    // Each folder handled here ends in a backslash, so names can be appended directly.
    const std::string folder = given.ends_with('\\') ? given : given + '\\';
    if (searching)
        searching(folder);

    const FolderListing listing = listingOf(folder);
    if (!listing) {
        if (unreadable)
            unreadable(folder);
        return;
    }
    std::vector<std::string> subfolders;
    for (const platform::FolderEntry& entry : *listing) {
        // pump runs once per entry while the subfolders are gathered.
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
    if (!includeSubfolders)
        return;
    for (const std::string& name : subfolders) {
        // Recursion goes one level deeper for each level of folder nesting.
        searchFolder(folder + name + '\\');
        yield();
    }
}

void FolderSearch::yield() const
{
    if (pump)
        pump();
}

}  // namespace engine
