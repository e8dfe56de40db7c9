#pragma once
// The digests of a scan's entries, worked out ahead of the loop.
//
// Reading and hashing a file is most of a scan's time, and the loop's own
// work (verdicts, version reads, lookups, window events) leaves the other
// cores idle. Workers hash the entries in list order, at most a window
// ahead of the loop; the loop takes each digest when it gets there. A
// digest is the same text GetFileMD5HashCode gives.
//
// A path listed again (a library loaded by many processes) is read again
// only when the file changed since it was hashed in this list: an unchanged
// file (same stamp before and after its reading) gives the same digest.

#include "platform/file_stamp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

// A digest and the length of the content it covers (-1 when the file
// could not be opened).
struct HashedFile {
    std::string digest;
    std::int64_t length = -1;
};

class DigestPrefetch {
public:
    // While paused is set, the workers read nothing ahead of the loop:
    // neither a next file nor the next block of the file they are hashing.
    // An entry the loop waits for is read all the same.
    DigestPrefetch(std::vector<std::string> hashingPaths, const std::atomic<bool>& paused);
    // Stops the workers; a file being hashed is given up at its next block.
    ~DigestPrefetch();
    DigestPrefetch(const DigestPrefetch&) = delete;
    DigestPrefetch& operator=(const DigestPrefetch&) = delete;

    // The digest of the entry at index, waiting for it when needed. Indexes
    // are taken in increasing order.
    HashedFile take(std::size_t index);
    // True once the digest of the entry at index is there; waits at most
    // timeout for it, so that the caller can let window events run while a
    // large file is being hashed. The entry is read even while paused.
    bool waitFor(std::size_t index, std::chrono::milliseconds timeout);

private:
    struct Hashed {
        platform::FileStamp stamp;
        HashedFile file;
    };

    void work();
    HashedFile hash(std::size_t index);
    // What an earlier read of path in this scan gave, while its file is
    // unchanged.
    std::optional<HashedFile> hashedBefore(const std::string& path);
    // Waits while the scan is paused, unless the loop waits for the entry
    // at index; false once the workers stop.
    bool mayRead(std::size_t index) const;

    std::vector<std::string> paths_;
    std::vector<std::optional<HashedFile>> digests_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;                // the next entry a worker claims
    std::size_t taken_ = 0;               // entries the loop has taken
    std::atomic<bool> stopping_ = false;  // read by hashing without the lock
    const std::atomic<bool>& paused_;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::atomic<std::size_t> wanted_ = kNone;         // the entry the loop waits for
    std::unordered_map<std::string, Hashed> hashed_;  // by path, guarded by mutex_
    std::vector<std::thread> workers_;
};

}  // namespace engine
