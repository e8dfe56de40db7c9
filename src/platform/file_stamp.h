#pragma once
// What tells whether a file is still the file it was: which file it is
// (device and inode), its size, and when its content and its status last
// changed. Two equal stamps mean the content read once can stand for both.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// Nullopt when the path names no file.
std::optional<FileStamp> fileStamp(std::string_view windowsPath);

}  // namespace platform
