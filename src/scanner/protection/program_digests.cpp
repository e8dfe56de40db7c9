/*
 * Runs two worker threads, one per size lane, which take jobs from their queues under a single
 * mutex, digest each file outside the lock and push results into one shared list. The watch drains
 * that list with takeResults. request picks the lane by the file size in the key. stopping_, set
 * by the destructor, ends both loops and cuts short a digest between chunks.
 */
#include "scanner/protection/program_digests.h"

#include "platform/crypto.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace protection {

namespace {

// Files are read 1 MiB at a time, with a stop check between chunks.
constexpr std::size_t kChunkBytes = 1 << 20;

std::string hexText(const platform::Md5Digest& digest)
{
    std::string text;
    text.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        // High nibble first, so byte 0xA3 becomes "a3".
        text += "0123456789abcdef"[byte >> 4];
        text += "0123456789abcdef"[byte & 15];
    }
    return text;
}

}  // namespace

ProgramDigests::ProgramDigests(std::function<void()> onDigest) : onDigest_(std::move(onDigest))
{
    // All members that work uses are built before the constructor body starts the threads.
    small_.thread = std::thread([this] { work(small_); });
    large_.thread = std::thread([this] { work(large_); });
}

ProgramDigests::~ProgramDigests()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    small_.thread.join();
    large_.thread.join();
}

void ProgramDigests::request(const std::string& posixPath, const platform::FileKey& key)
{
    {
        const std::lock_guard lock(mutex_);
        Lane& lane = key.size > kLargeFileBytes ? large_ : small_;
        lane.jobs.push_back({posixPath, key});
    }
    // Both workers wait on one condition variable, so notify_all is needed: notify_one could wake
    // only the other lane's worker.
    wake_.notify_all();
}

std::vector<ProgramDigests::Result> ProgramDigests::takeResults()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(results_, {});
}

bool ProgramDigests::busy() const
{
    const std::lock_guard lock(mutex_);
    // A failed read waits for the next pass and asks for none.
    return small_.working || !small_.jobs.empty()
        || std::any_of(results_.begin(), results_.end(), [](const Result& result) { return result.read; });
}

void ProgramDigests::work(Lane& lane)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !lane.jobs.empty(); });
        if (stopping_)
            return;
        const Job job = std::move(lane.jobs.front());
        lane.jobs.pop_front();
        lane.working = true;
        lock.unlock();
        // The lock is released while reading, so request, takeResults and busy never wait on a
        // file.
        Result result = digest(job);
        lock.lock();
        lane.working = false;
        // A result finished during shutdown is dropped.
        if (stopping_)
            return;
        const bool made = result.read;
        results_.push_back(std::move(result));
        // The callback runs unlocked, so it may call takeResults or busy without deadlock; failed
        // reads do not trigger it.
        if (made && onDigest_) {
            lock.unlock();
            onDigest_();
            lock.lock();
        }
    }
}

ProgramDigests::Result ProgramDigests::digest(const Job& job) const
{
    Result result{job.key, job.path, false, {}};
    std::optional<platform::OpenedFile> file = platform::OpenedFile::open(job.path, job.key);
    if (!file)
        return result;
    platform::Md5 md5;
    const auto buffer = std::make_unique<char[]>(kChunkBytes);
    std::uint64_t offset = 0;
    while (offset < job.key.size) {
        {
            const std::lock_guard lock(mutex_);
            // Checking between chunks lets the destructor's join return after at most one more
            // chunk is read.
            if (stopping_)
                return result;
        }
        // Reading stops at the size in the key: a 2.5 MiB file is read as chunks of 1, 1 and 0.5
        // MiB.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, job.key.size - offset));
        const long long got = file->readAt(offset, buffer.get(), want);
        if (got <= 0)
            return result;  // a read error, or the file shrank: it is no longer the file seen
        md5.update(buffer.get(), static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    const platform::Md5Digest digest = md5.finish();
    // A digest the MD5 object reports as failed counts as unread.
    if (!md5.ok())
        return result;
    result.read = true;
    result.digest = hexText(digest);
    return result;
}

}  // namespace protection
