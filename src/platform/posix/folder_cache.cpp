/*
 * Keeps one listing per folder path, read with readdir, sorted in NTFS order and indexed by
 * lower-cased name, reused while the folder's device, inode and modification time stay the same.
 * findName and list take the mutex and go through current, which rereads a changed folder and
 * rereads a folder on removable media at every look into a single scratch listing. forget and
 * forgetUnder drop listings after writes or a remount. Past kMaxListings the cache is emptied in
 * one go. matchesMask is the wildcard test list applies.
 */
#include "platform/posix/folder_cache.h"

#include "platform/posix/path_at.h"
#include "platform/text.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Listings kept at most; the cache starts afresh past it.
constexpr std::size_t kMaxListings = 4096;

// NTFS orders names by their upper-cased form.
bool listsBefore(const FolderEntry& a, const FolderEntry& b)
{
    // Upper-casing moves '_' (0x5F) after 'Z' (0x5A), so "_x" sorts after "zz".
    auto cmp = [](char x, char y) {
        return static_cast<unsigned char>(asciiUpper(x)) < static_cast<unsigned char>(asciiUpper(y));
    };
    if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), cmp))
        return true;
    if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), cmp))
        return false;
    // Names equal but for case, such as "a.txt" and "A.TXT", fall back to byte order, 'A' before
    // 'a', so their order does not depend on readdir.
    return a.name < b.name;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// '?' matches one character, '*' any run including none, and other characters match regardless of
// case. On a mismatch after a '*', the star takes one more name character and matching resumes:
// "ab.txt" against "*.txt" fails at 'a' and 'b', then matches from '.'. A '.' is not special, so
// "*.*" matches only names with a dot, and "a?" does not match "a".
bool matchesMask(std::string_view name, std::string_view mask)
{
    // Iterative wildcard match with one backtrack point for the last "*".
    std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || asciiLower(mask[m]) == asciiLower(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

FolderCache& FolderCache::instance()
{
    // A function-local static is built once, even when threads race on the first call.
    static FolderCache cache;
    return cache;
}

// The caller must hold mutex_. The pointer lasts only until the next call, which may clear
// listings_ or overwrite fresh_, so findName and list copy what they need before unlocking.
const FolderCache::Listing* FolderCache::current(const std::filesystem::path& folder)
{
    const auto folderStat = statPath(folder, LinkRule::Follow);
    if (!folderStat || !S_ISDIR(folderStat->st_mode))
        return nullptr;
    const struct stat& st = *folderStat;
    const bool keep = !drives()->onRemovableMedium(folder);
    auto it = listings_.find(folder.native());
    // A listing is reused only for the same folder object with the same modification time to the
    // nanosecond; a folder made anew at the same path has another inode.
    if (keep && it != listings_.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino
        && sameTime(it->second.modified, st.st_mtim))
        return &it->second;

    DIR* dir = openFolder(folder);
    if (!dir)
        return nullptr;
    // Entries are looked at relative to the folder: no path to build, and
    // no limit on its length.
    const int dirFd = ::dirfd(dir);
    Listing listing;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry item{std::string(name), false, false};
        struct stat target {};
        // For folders the recorded type decides; every other known type, devices and pipes among
        // them, counts as not a folder. Links and unknown types are looked at with fstatat: a link
        // is then followed, a broken one is zeroed, and a failed look leaves zeros, so neither
        // counts as a folder.
        if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
            // The type the folder records is enough; no call per entry.
            target.st_mode = entry->d_type == DT_DIR ? S_IFDIR : S_IFREG;
        } else if (::fstatat(dirFd, entry->d_name, &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(target.st_mode)) {
            item.isLink = true;
            if (::fstatat(dirFd, entry->d_name, &target, 0) != 0)
                target = {};
        }
        item.isDirectory = S_ISDIR(target.st_mode);
        listing.entries.push_back(std::move(item));
    }
    ::closedir(dir);
    std::sort(listing.entries.begin(), listing.entries.end(), listsBefore);
    // emplace keeps the first of names folding alike, so "A.TXT" wins over "a.txt" and findName
    // returns it.
    for (std::size_t i = 0; i < listing.entries.size(); ++i)
        listing.byFoldedName.emplace(lowerCase(listing.entries[i].name), i);

    // On removable media any stored listing for the path is dropped and the new one replaces the
    // previous fresh_.
    if (!keep) {
        if (it != listings_.end())
            listings_.erase(it);
        fresh_ = std::move(listing);
        return &fresh_;
    }
    // The cache is emptied before the insert, so it never holds more than kMaxListings.
    if (listings_.size() >= kMaxListings)
        listings_.clear();
    auto [slot, inserted] = listings_.insert_or_assign(folder.native(), std::move(listing));
    return &slot->second;
}

std::optional<std::string> FolderCache::findName(const std::filesystem::path& folder, std::string_view name)
{
    std::lock_guard lock(mutex_);
    const Listing* listing = current(folder);
    if (!listing)
        return std::nullopt;
    auto it = listing->byFoldedName.find(lowerCase(name));
    if (it == listing->byFoldedName.end())
        return std::nullopt;
    return listing->entries[it->second].name;
}

std::optional<std::vector<FolderEntry>> FolderCache::list(const std::filesystem::path& folder, std::string_view mask)
{
    std::lock_guard lock(mutex_);
    const Listing* listing = current(folder);
    if (!listing)
        return std::nullopt;
    std::vector<FolderEntry> result;
    for (const FolderEntry& entry : listing->entries) {
        if (matchesMask(entry.name, mask))
            result.push_back(entry);
    }
    return result;
}

void FolderCache::forget(const std::filesystem::path& folder)
{
    std::lock_guard lock(mutex_);
    // Erases by exact path text, matching the key current stored.
    listings_.erase(folder.native());
}

void FolderCache::forgetUnder(const std::filesystem::path& root)
{
    const std::filesystem::path normal = root.lexically_normal();
    std::lock_guard lock(mutex_);
    // The root's own listing and those below it go: "/media/cd" drops "/media/cd/x" but not
    // "/media/cdrom".
    std::erase_if(listings_, [&normal](const auto& entry) {
        const std::filesystem::path folder(entry.first);
        auto mismatch = std::mismatch(normal.begin(), normal.end(), folder.begin(), folder.end());
        return mismatch.first == normal.end() || mismatch.first->empty();
    });
}

}  // namespace platform
