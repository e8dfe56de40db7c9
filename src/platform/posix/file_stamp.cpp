// File stamps from stat(2).

#include "platform/file_stamp.h"

#include "platform/files.h"
#include "platform/posix/path_at.h"

#include <sys/stat.h>

namespace platform {

namespace {

// Times become nanoseconds: a modification at 12 s and 500 ns gives 12000000500. Device and inode
// name the file; size and both times change with its content or metadata.
FileStamp stampOf(const struct stat& st)
{
    constexpr std::int64_t kNs = 1'000'000'000;
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size,
                     st.st_mtim.tv_sec * kNs + st.st_mtim.tv_nsec, st.st_ctim.tv_sec * kNs + st.st_ctim.tv_nsec};
}

}  // namespace

std::optional<FileStamp> fileStamp(std::string_view windowsPath)
{
    const auto st = statOf(windowsPath);
    return st ? std::optional(stampOf(*st)) : std::nullopt;
}

// Reads the stamp from the open descriptor, so it describes the opened file even after its path is
// renamed or replaced.
std::optional<FileStamp> ReadOnlyFile::stamp() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

}  // namespace platform
