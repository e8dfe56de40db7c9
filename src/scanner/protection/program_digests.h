#pragma once
// Digests of program files for the process watch, made on worker threads:
// a pass of the watch never reads a file, so a large, sparse or slowly
// answering program never delays the next pass or the window.
//
// Files up to kLargeFileBytes go to one worker, larger ones to another, so
// that an 8 GB program being read does not hold up the digest of a small
// one started meanwhile. Each file is opened through the path the watch
// gives (the process's /proc/PID/exe, or a script as the process reaches
// it) and read only when it is still the file the watch saw; at most as
// many bytes as it had are read, so a file that grows without end is
// still finished.

#include "platform/program_files.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace protection {

class ProgramDigests {
public:
    static constexpr std::uint64_t kLargeFileBytes = std::uint64_t{256} << 20;

    // onDigest runs on a worker's thread after each digest made.
    explicit ProgramDigests(std::function<void()> onDigest);
    // Stops both workers; a digest half made is dropped.
    ~ProgramDigests();
    ProgramDigests(const ProgramDigests&) = delete;
    ProgramDigests& operator=(const ProgramDigests&) = delete;

    // Asks for the digest of the file `posixPath` opens, which must be the
    // file of `key`.
    void request(const std::string& posixPath, const platform::FileKey& key);

    struct Result {
        platform::FileKey key;
        std::string path;    // as requested
        bool read = false;   // false: it could not be opened as that file, or changed while read
        std::string digest;  // lower-case MD5 text when read
    };
    // The results made since the last call.
    std::vector<Result> takeResults();
    // Whether a requested digest of a file up to kLargeFileBytes is still
    // being made, or a digest made has not been taken yet (a larger file's
    // is made in the background, however long it takes; a failed read is
    // taken by whichever pass comes next).
    bool busy() const;

private:
    struct Job {
        std::string path;
        platform::FileKey key;
    };
    struct Lane {
        std::deque<Job> jobs;
        bool working = false;
        std::thread thread;
    };
    void work(Lane& lane);
    Result digest(const Job& job) const;

    std::function<void()> onDigest_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<Result> results_;
    Lane small_;
    Lane large_;
};

}  // namespace protection
