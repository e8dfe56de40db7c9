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
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

class DigestPrefetch {
public:
    explicit DigestPrefetch(std::vector<std::string> hashingPaths);
    // Stops the workers; a file being hashed is given up at its next block.
    ~DigestPrefetch();
    DigestPrefetch(const DigestPrefetch&) = delete;
    DigestPrefetch& operator=(const DigestPrefetch&) = delete;

    // The digest of the entry at index, waiting for it when needed. Indexes
    // are taken in increasing order.
    std::string take(std::size_t index);
    // True once the digest of the entry at index is there; waits at most
    // timeout for it, so that the caller can let window events run while a
    // large file is being hashed.
    bool waitFor(std::size_t index, std::chrono::milliseconds timeout);

private:
    void work();
    std::string digestOf(const std::string& path);

    struct Hashed {
        platform::FileStamp stamp;
        std::string digest;
    };

    std::vector<std::string> paths_;
    std::vector<std::optional<std::string>> digests_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;                            // the next entry a worker claims
    std::size_t taken_ = 0;                           // entries the loop has taken
    std::atomic<bool> stopping_ = false;              // read by hashing without the lock
    std::unordered_map<std::string, Hashed> hashed_;  // guarded by mutex_
    std::vector<std::thread> workers_;
};

}  // namespace engine
