#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// Cached folder listings for case-insensitive name lookups.
//
// Scanned paths arrive lower-cased, so nearly every component of every file
// needs a case-insensitive match in its folder; listing the folder again for
// each file would make a scan quadratic in the folder's size. A listing is
// kept until the folder's modification time or identity changes. Folders
// of removable media are listed afresh at every look and never kept: a
// medium put in again can repeat the path, identity and time of the one
// before, with other files in it.

#include "platform/files.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class FolderCache {
public:
    static FolderCache& instance();

    // The actual name of the entry of folder that equals name without
    // regard to letter case; nullopt when there is none.
    std::optional<std::string> findName(const std::filesystem::path& folder, std::string_view name);
    // The entries matching mask, in NTFS listing order, with their POSIX
    // names; nullopt when the folder cannot be listed.
    std::optional<std::vector<FolderEntry>> list(const std::filesystem::path& folder, std::string_view mask);
    // Drops a folder's listing after this process changed it.
    void forget(const std::filesystem::path& folder);
    // Drops the listings of a folder and of every folder below it (another
    // medium was mounted there).
    void forgetUnder(const std::filesystem::path& root);

private:
    struct Listing {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        std::vector<FolderEntry> entries;  // in listing order
        std::unordered_map<std::string, std::size_t> byFoldedName;
    };

    // The current listing of folder, read again when it changed; nullptr
    // when the folder cannot be listed.
    const Listing* current(const std::filesystem::path& folder);

    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
    // The last listing of a folder on removable media; it lives only until
    // the next look, under the lock of the call that read it.
    Listing fresh_;
};

}  // namespace platform
