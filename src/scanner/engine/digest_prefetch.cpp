#include "scanner/engine/digest_prefetch.h"

#include "scanner/engine/file_identity.h"

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

// How far the workers may run ahead of the loop.
constexpr std::size_t kLeadWindow = 64;
constexpr unsigned kMaxWorkers = 2;
constexpr auto kPauseNap = std::chrono::milliseconds(10);

}  // namespace

DigestPrefetch::DigestPrefetch(std::vector<std::string> hashingPaths, const std::atomic<bool>& paused)
    : paths_(std::move(hashingPaths)), digests_(paths_.size()), paused_(paused)
{
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    for (unsigned i = 0; i < workers && i < paths_.size(); ++i)
        workers_.emplace_back([this] { work(); });
}

DigestPrefetch::~DigestPrefetch()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

bool DigestPrefetch::waitFor(std::size_t index, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    wanted_ = index;
    const bool ready = changed_.wait_for(lock, timeout, [&] { return digests_[index].has_value(); });
    wanted_ = kNone;
    return ready;
}

HashedFile DigestPrefetch::take(std::size_t index)
{
    std::unique_lock lock(mutex_);
    // The entry the loop waits for is read even while paused.
    wanted_ = index;
    changed_.wait(lock, [&] { return digests_[index].has_value(); });
    wanted_ = kNone;
    HashedFile hashed = std::move(*digests_[index]);
    digests_[index].reset();
    // Workers wait only when the window is full: wake them only then.
    const bool windowWasFull = next_ >= taken_ + kLeadWindow;
    taken_ = index + 1;
    lock.unlock();
    if (windowWasFull)
        changed_.notify_all();
    return hashed;
}

void DigestPrefetch::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || next_ >= paths_.size() || next_ < taken_ + kLeadWindow; });
        if (stopping_ || next_ >= paths_.size())
            return;
        if (paused_.load() && wanted_ != next_) {
            lock.unlock();
            const bool goOn = mayRead(next_);
            lock.lock();
            if (!goOn)
                return;
            continue;  // the window may have moved meanwhile
        }
        const std::size_t index = next_++;
        lock.unlock();
        HashedFile hashed = hash(index);
        lock.lock();
        digests_[index] = std::move(hashed);
        // The loop waits for one entry at a time: wake it only for that one.
        if (wanted_ == index)
            changed_.notify_all();
    }
}

HashedFile DigestPrefetch::hash(std::size_t index)
{
    const std::string& path = paths_[index];
    if (auto known = hashedBefore(path))
        return *known;
    // The stamps come from the open file itself: they describe exactly the
    // bytes read, and cost no second look-up of the path.
    platform::ReadOnlyFile file(path);
    const auto before = file.stamp();
    HashedFile hashed;
    hashed.length = file.isOpen() ? file.openedSize() : -1;
    hashed.digest = GetFileMD5HashCode(file, steadySeconds, [this, index] { return mayRead(index); });
    const auto after = file.stamp();
    if (before && after && *before == *after && !hashed.digest.empty()) {
        std::lock_guard lock(mutex_);
        hashed_.insert_or_assign(path, Hashed{*after, hashed});
    }
    return hashed;
}

std::optional<HashedFile> DigestPrefetch::hashedBefore(const std::string& path)
{
    {
        std::lock_guard lock(mutex_);
        if (!hashed_.contains(path))
            return std::nullopt;
    }
    const auto now = platform::fileStamp(path);
    std::lock_guard lock(mutex_);
    auto known = hashed_.find(path);
    if (now && known != hashed_.end() && known->second.stamp == *now)
        return known->second.file;
    return std::nullopt;
}

bool DigestPrefetch::mayRead(std::size_t index) const
{
    // The loop sets and clears the pause without telling the workers: a
    // paused worker looks again after a short nap.
    while (paused_.load() && wanted_.load() != index && !stopping_.load())
        std::this_thread::sleep_for(kPauseNap);
    return !stopping_.load();
}

}  // namespace engine
