#pragma once
// The program file a process runs, told by the file's identity rather than
// by its name: a copy of a program under any name, a file deleted after it
// started, a memory file or a file under a path of any length is still the
// file it is. Used by the process watch, which judges files once per
// identity and ends exactly the processes that run a given file.
//
// The listing side reads the folder NORVANE_PROC_ROOT names (tests give a
// fake one); ending a process always checks the real /proc, so that a
// signal only goes to the process that was seen.

#include "platform/processes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What tells one file apart from another, and a changed file from what it
// was: device, inode, size and change time (a write or a rename changes the
// last; a copy is another inode).
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileKey&) const = default;
};

struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const noexcept;
};

// The key of the file a path names, following links; nullopt when it does
// not name a regular file that can be reached.
std::optional<FileKey> fileKeyOf(const std::string& posixPath);

// The key of the program a process runs (its /proc/PID/exe, which reaches
// deleted and memory files and paths of any length); nullopt when the
// process cannot be read (ended, a kernel thread, another user's).
std::optional<FileKey> programKeyOf(ProcessId id);

// When the process started, in clock ticks after boot (field 22 of
// /proc/PID/stat): with the id, it names one process. An exec keeps it, so
// a changed program is told by the program's key. Nullopt when the process
// cannot be read.
std::optional<std::uint64_t> processStartTime(ProcessId id);

// The words of a process's command line (at most 64 KB of it) and one
// variable of its environment (where readable: the same user's process).
std::vector<std::string> processArguments(ProcessId id);
std::optional<std::string> processEnvironmentValue(ProcessId id, std::string_view name);

// The POSIX path under which a process reaches a file its command line
// names: relative names through its working folder (/proc/PID/cwd).
std::string pathSeenByProcess(ProcessId id, std::string_view posixPath);

// A regular file opened for reading, checked to be the file of `expected`
// by device and inode (nullopt when another file is there, or it is not a
// regular file).
class OpenedFile {
public:
    static std::optional<OpenedFile> open(const std::string& posixPath, const FileKey& expected);
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile();

    // Reads up to size bytes at offset; the count read, 0 at the end, -1 on
    // failure.
    [[nodiscard]] long long readAt(std::uint64_t offset, char* buffer, std::size_t size) const;

private:
    explicit OpenedFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// How ending one seen process went.
enum class EndResult {
    Ended,         // SIGKILL sent
    Gone,          // no such process any more
    NotTheSame,    // the id now names another process, or it runs another program
    NotPermitted,  // another user's process (and this one is not root), the scanner itself, process 1
};

// Ends the process `id` only when it is still the one seen: started at
// `startTime` and running the file of `program` (its device and inode: a
// rename, a deletion or a mode change of the file keeps it the file it
// is); another user's
// process only when this one runs as root. The process is held through a
// process descriptor from the check to the signal, so an id given to a new
// process meanwhile is never signalled.
EndResult endSeenProcess(ProcessId id, std::uint64_t startTime, const FileKey& program);

}  // namespace platform
