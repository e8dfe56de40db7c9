#include "scanner/engine/digest_prefetch.h"

#include "scanner/engine/file_identity.h"

#include <algorithm>

namespace engine {

namespace {

// How far the workers may run ahead of the loop.
constexpr std::size_t kWindow = 64;
constexpr unsigned kMaxWorkers = 2;

}  // namespace

DigestPrefetch::DigestPrefetch(std::vector<std::string> hashingPaths)
    : paths_(std::move(hashingPaths)), digests_(paths_.size())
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

std::string DigestPrefetch::take(std::size_t index)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return digests_[index].has_value(); });
    std::string digest = std::move(*digests_[index]);
    taken_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    return digest;
}

bool DigestPrefetch::waitFor(std::size_t index, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return digests_[index].has_value(); });
}

std::string DigestPrefetch::digestOf(const std::string& path)
{
    const auto before = platform::fileStamp(path);
    if (before) {
        std::lock_guard lock(mutex_);
        auto known = hashed_.find(path);
        if (known != hashed_.end() && known->second.stamp == *before)
            return known->second.digest;
    }
    std::string digest = GetFileMD5HashCode(path, 1024, steadySeconds, &stopping_);
    const auto after = platform::fileStamp(path);
    if (before && after && *before == *after && !digest.empty()) {
        std::lock_guard lock(mutex_);
        hashed_.insert_or_assign(path, Hashed{*after, digest});
    }
    return digest;
}

void DigestPrefetch::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || next_ >= paths_.size() || next_ < taken_ + kWindow; });
        if (stopping_ || next_ >= paths_.size())
            return;
        const std::size_t index = next_++;
        lock.unlock();
        std::string digest = digestOf(paths_[index]);
        lock.lock();
        digests_[index] = std::move(digest);
        changed_.notify_all();
    }
}

}  // namespace engine
