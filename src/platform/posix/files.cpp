// File operations on Windows paths, and raw reads.

#include "platform/files.h"

#include "platform/posix/dos_attributes.h"
#include "platform/posix/folder_cache.h"
#include "platform/posix/path_at.h"

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

// Links are followed, so a link reports its target; nullopt when the path does not resolve.
std::optional<struct stat> statOf(std::string_view windowsPath)
{
    auto p = resolvePath(windowsPath);
    return p ? statPath(*p, LinkRule::Follow) : std::nullopt;
}

// A path that exists on disk as written is a POSIX path, even with a colon or backslash in it.
// Otherwise a colon in second place or any backslash marks a Windows path: a missing "C:\x" gives
// true, a missing "/tmp/a" false.
bool isWindowsPath(const std::string& path)
{
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec)
        return false;
    return (path.size() >= 2 && path[1] == ':') || path.find('\\') != std::string::npos;
}

bool FileExists(std::string_view windowsPath)
{
    auto st = statOf(windowsPath);
    return st && S_ISREG(st->st_mode);
}

bool DirectoryExists(std::string_view windowsPath)
{
    auto st = statOf(windowsPath);
    return st && S_ISDIR(st->st_mode);
}

// -1 for a missing path or a folder; any other type reports its st_size.
std::int64_t FileLength(std::string_view windowsPath)
{
    auto st = statOf(windowsPath);
    if (!st || S_ISDIR(st->st_mode))
        return -1;
    return st->st_size;
}

// The source must be an existing regular file, links followed; the target only needs to map. An
// existing target refuses the copy when failIfExists is set or when it is read-only, hidden or a
// folder. Stored DOS attributes are copied only when the source has some.
bool CopyFileA(std::string_view from, std::string_view to, bool failIfExists)
{
    auto source = resolvePath(from);
    auto target = mapPath(to);
    std::error_code ec;
    if (!source || !target || !fs::is_regular_file(*source, ec))
        return false;
    if (fs::exists(*target, ec)) {
        if (failIfExists)
            return false;
        std::uint32_t existing = GetFileAttributesA(toWindowsPath(*target));
        if (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY))
            return false;
    }
    if (!fs::copy_file(*source, *target, fs::copy_options::overwrite_existing, ec))
        return false;
    if (std::uint32_t bits = storedAttributes(*source))
        storeAttributes(*target, bits);
    FolderCache::instance().forget(target->parent_path());
    return true;
}

// lstat, so a link is deleted itself, even without write bits; folders are refused.
bool DeleteFileA(std::string_view windowsPath)
{
    auto p = resolvePath(windowsPath);
    struct stat st {};
    if (!p || ::lstat(p->c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (!S_ISLNK(st.st_mode) && !hasWriteBits(st.st_mode))
        return false;  // Windows refuses to delete a read-only file
    if (::unlink(p->c_str()) != 0)
        return false;
    FolderCache::instance().forget(p->parent_path());
    return true;
}

std::optional<std::vector<FolderEntry>> readFolder(std::string_view windowsFolder, std::string_view mask)
{
    auto folder = resolvePath(windowsFolder);
    if (!folder)
        return std::nullopt;
    // The mask is matched against the names on disk; only the returned copies are converted, and
    // the cached listing keeps POSIX names.
    auto entries = FolderCache::instance().list(*folder, mask);
    if (entries) {
        for (FolderEntry& entry : *entries)
            entry.name = windowsNameOf(entry.name);
    }
    return entries;
}

std::vector<FolderEntry> listFolder(std::string_view windowsFolder, std::string_view mask)
{
    // A folder that cannot be listed gives the same empty vector as an empty one.
    return readFolder(windowsFolder, mask).value_or(std::vector<FolderEntry>{});
}

// A path that does not resolve leaves the file closed.
ReadOnlyFile::ReadOnlyFile(std::string_view windowsPath)
{
    if (auto p = resolvePath(windowsPath))
        *this = openPosix(*p);
}

ReadOnlyFile ReadOnlyFile::openPosix(const fs::path& posix)
{
    ReadOnlyFile file;
    // Only regular files are read: a pipe would block the open, a device
    // could be read for ever. O_NONBLOCK keeps the open itself from waiting
    // and changes nothing for reads of a regular file.
    int fd = openPath(posix, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return file;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return file;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // openedSize_ records the size at open; size() asks fstat again, so it follows later growth.
    file.fd_ = fd;
    file.openedSize_ = st.st_size;
    return file;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), openedSize_(std::exchange(other.openedSize_, 0))
{
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        openedSize_ = std::exchange(other.openedSize_, 0);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::int64_t ReadOnlyFile::size() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

// Retries when a signal interrupts; returns the bytes read, 0 at end of file, and -1 on any other
// error.
std::int64_t ReadOnlyFile::read(void* buffer, std::size_t size)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// pread leaves the file position alone, so readAt can be mixed with read.
std::int64_t ReadOnlyFile::readAt(std::uint64_t offset, void* buffer, std::size_t size) const
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Reads until end of file instead of trusting the size, which only reserves memory; a file growing
// meanwhile is read to where it ends then. Any read error discards what was read.
std::optional<std::string> readWholeFile(std::string_view windowsPath)
{
    ReadOnlyFile file(windowsPath);
    if (!file.isOpen())
        return std::nullopt;
    std::string content;
    if (std::int64_t size = file.size(); size > 0)
        content.reserve(static_cast<std::size_t>(size));
    char buffer[1 << 16];
    for (;;) {
        std::int64_t n = file.read(buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace platform
