#include "platform/files.h"

#include "platform/posix/folder_cache.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kDosAttribute = "user.DOSATTRIB";
// Attribute bits kept beside the file; read-only lives in the write bits.
constexpr std::uint32_t kStoredBits =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

std::mutex drivesMutex;
std::shared_ptr<const DriveTable> processDrives;

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

// Splits "C:\a\b" into its start folder and its components; nullopt when
// the drive is unknown or the path is a network path.
struct SplitPath {
    fs::path start;
    std::vector<std::string> components;
};

std::optional<SplitPath> splitWindowsPath(std::string_view path)
{
    SplitPath split;
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        auto root = drives()->root(path[0]);
        if (!root)
            return std::nullopt;
        split.start = *root;
        rest.remove_prefix(2);
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        return std::nullopt;
    } else if (!path.empty() && isSeparator(path[0])) {
        auto root = drives()->root(windowsFolder().front());
        if (!root)
            return std::nullopt;
        split.start = *root;
    } else {
        std::error_code ec;
        split.start = fs::current_path(ec);
        if (ec)
            return std::nullopt;
    }
    std::size_t begin = 0;
    while (begin <= rest.size()) {
        std::size_t end = begin;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        std::string_view part = rest.substr(begin, end - begin);
        if (part == "..") {
            if (!split.components.empty())
                split.components.pop_back();
        } else if (!part.empty() && part != ".") {
            split.components.emplace_back(part);
        }
        begin = end + 1;
    }
    return split;
}

bool pathExists(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::optional<fs::path> resolve(std::string_view windowsPath, bool keepMissing)
{
    auto split = splitWindowsPath(windowsPath);
    if (!split)
        return std::nullopt;
    // Scanned paths mostly name files exactly as they are: one look-up.
    std::string exactPath = split->start.native();
    for (const std::string& part : split->components) {
        if (exactPath.empty() || exactPath.back() != '/')
            exactPath += '/';
        exactPath += part;
    }
    if (pathExists(exactPath))
        return fs::path(std::move(exactPath));

    fs::path current = split->start;
    bool missing = false;
    for (const std::string& part : split->components) {
        if (!missing) {
            fs::path exact = current / part;
            if (pathExists(exact)) {
                current = std::move(exact);
                continue;
            }
            if (auto actual = FolderCache::instance().findName(current, part)) {
                current /= *actual;
                continue;
            }
            if (!keepMissing)
                return std::nullopt;
            missing = true;
        }
        current /= part;
    }
    return current;
}

bool hasWriteBits(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Attributes kept by a FAT volume itself; nullopt elsewhere.
std::optional<std::uint32_t> fatAttributes(const fs::path& p)
{
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::uint32_t attributes = 0;
    int rc = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes);
    ::close(fd);
    if (rc != 0)
        return std::nullopt;
    return attributes;
}

bool setFatAttributes(const fs::path& p, std::uint32_t attributes)
{
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc = ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes);
    ::close(fd);
    return rc == 0;
}

// The stored bits of the "0x22" text that Wine and Samba write.
std::uint32_t storedAttributes(const fs::path& p)
{
    char text[64] = {};
    ssize_t n = ::getxattr(p.c_str(), kDosAttribute, text, sizeof text - 1);
    if (n <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    return static_cast<std::uint32_t>(std::strtoul(text + 2, nullptr, 16)) & kStoredBits;
}

bool storeAttributes(const fs::path& p, std::uint32_t bits)
{
    if (bits == 0) {
        if (::removexattr(p.c_str(), kDosAttribute) == 0)
            return true;
        return errno == ENODATA;
    }
    char text[16];
    int n = std::snprintf(text, sizeof text, "0x%x", bits);
    return ::setxattr(p.c_str(), kDosAttribute, text, static_cast<std::size_t>(n), 0) == 0;
}

}  // namespace

DriveTable DriveTable::parse(std::string_view text)
{
    DriveTable table;
    while (!text.empty()) {
        std::size_t end = text.find(';');
        std::string_view part = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::size_t eq = part.find('=');
        if (eq == std::string_view::npos || eq < 1)
            continue;
        char letter = asciiUpper(part[0]);
        std::string_view root = part.substr(eq + 1);
        if (letter < 'A' || letter > 'Z' || root.empty() || (eq > 1 && part.substr(1, eq - 1) != ":"))
            continue;
        table.set(letter, fs::path(root));
    }
    return table;
}

DriveTable DriveTable::fromEnvironment()
{
    if (const char* text = environment("NORVANE_DRIVES"))
        return parse(text);

    DriveTable table;
    table.set('Z', "/");
    fs::path prefix;
    if (const char* wine = environment("WINEPREFIX"))
        prefix = wine;
    else if (const char* home = environment("HOME"))
        prefix = fs::path(home) / ".wine";
    std::error_code ec;
    if (!prefix.empty() && fs::is_directory(prefix / "drive_c", ec))
        table.set('C', prefix / "drive_c");
    else
        table.set('C', "/");

    // Removable media mounted by the desktop, in mount order.
    std::ifstream mounts("/proc/self/mounts");
    std::string device, mountPoint, rest;
    char next = 'D';
    while (mounts >> device >> mountPoint && std::getline(mounts, rest)) {
        if (!mountPoint.starts_with("/media/") && !mountPoint.starts_with("/run/media/"))
            continue;
        while (next < 'Z' && table.root(next))
            ++next;
        if (next >= 'Z')
            break;
        table.set(next, mountPoint);
    }
    return table;
}

void DriveTable::set(char letter, fs::path root)
{
    drives_[asciiUpper(letter)] = std::move(root).lexically_normal();
}

std::optional<fs::path> DriveTable::root(char letter) const
{
    auto it = drives_.find(asciiUpper(letter));
    if (it == drives_.end())
        return std::nullopt;
    return it->second;
}

std::string DriveTable::toWindowsPath(const fs::path& posix) const
{
    fs::path absolute = posix.is_absolute() ? posix : fs::absolute(posix);
    absolute = absolute.lexically_normal();
    const std::pair<const char, fs::path>* best = nullptr;
    std::size_t bestDepth = 0;
    for (const auto& drive : drives_) {
        auto mismatch = std::mismatch(drive.second.begin(), drive.second.end(), absolute.begin(), absolute.end());
        if (mismatch.first != drive.second.end() && !mismatch.first->empty())
            continue;
        std::size_t depth = static_cast<std::size_t>(std::distance(drive.second.begin(), drive.second.end()));
        if (!best || depth > bestDepth) {
            best = &drive;
            bestDepth = depth;
        }
    }
    if (!best) {
        std::string text = absolute.string();
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    }
    std::string result{best->first, ':'};
    fs::path relative = absolute.lexically_relative(best->second);
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        result += '\\';
        result += part.string();
    }
    if (result.size() == 2)
        result += '\\';
    return result;
}

std::shared_ptr<const DriveTable> drives()
{
    std::lock_guard lock(drivesMutex);
    if (!processDrives)
        processDrives = std::make_shared<const DriveTable>(DriveTable::fromEnvironment());
    return processDrives;
}

void setDrives(DriveTable table)
{
    std::lock_guard lock(drivesMutex);
    processDrives = std::make_shared<const DriveTable>(std::move(table));
}

std::string windowsFolder()
{
    if (const char* folder = environment("NORVANE_WINDIR"))
        return folder;
    return "C:\\WINDOWS";
}

std::string applicationFolder()
{
    if (const char* folder = environment("NORVANE_APP_DIR"))
        return toWindowsPath(folder);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return toWindowsPath(ec ? fs::current_path(ec) : exe.parent_path());
}

std::optional<fs::path> resolvePath(std::string_view windowsPath)
{
    return resolve(windowsPath, false);
}

std::optional<fs::path> mapPath(std::string_view windowsPath)
{
    return resolve(windowsPath, true);
}

std::string toWindowsPath(const fs::path& posix)
{
    return drives()->toWindowsPath(posix);
}

bool FileExists(std::string_view windowsPath)
{
    auto p = resolvePath(windowsPath);
    std::error_code ec;
    return p && fs::is_regular_file(*p, ec);
}

bool DirectoryExists(std::string_view windowsPath)
{
    auto p = resolvePath(windowsPath);
    std::error_code ec;
    return p && fs::is_directory(*p, ec);
}

std::int64_t FileLength(std::string_view windowsPath)
{
    auto p = resolvePath(windowsPath);
    struct stat st {};
    if (!p || ::stat(p->c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

std::uint32_t GetFileAttributesA(std::string_view windowsPath)
{
    auto p = resolvePath(windowsPath);
    struct stat st {};
    if (!p || ::stat(p->c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    if (auto fat = fatAttributes(*p))
        return *fat == 0 ? FILE_ATTRIBUTE_NORMAL : *fat;
    std::uint32_t attributes = storedAttributes(*p);
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!hasWriteBits(st.st_mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool SetFileAttributesA(std::string_view windowsPath, std::uint32_t attributes)
{
    auto p = resolvePath(windowsPath);
    struct stat st {};
    if (!p || ::stat(p->c_str(), &st) != 0)
        return false;
    attributes &= ~FILE_ATTRIBUTE_NORMAL;
    if (fatAttributes(*p)) {
        std::uint32_t keep = S_ISDIR(st.st_mode) ? std::uint32_t{FILE_ATTRIBUTE_DIRECTORY} : 0u;
        return setFatAttributes(*p, (attributes & (kStoredBits | FILE_ATTRIBUTE_READONLY)) | keep);
    }
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!hasWriteBits(mode))
        mode |= S_IWUSR;
    if (::chmod(p->c_str(), mode) != 0)
        return false;
    return storeAttributes(*p, attributes & kStoredBits);
}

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

std::vector<FolderEntry> listFolder(std::string_view windowsFolder, std::string_view mask)
{
    auto folder = resolvePath(windowsFolder);
    if (!folder)
        return {};
    return FolderCache::instance().list(*folder, mask);
}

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
    int fd = ::open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return file;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return file;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file.fd_ = fd;
    return file;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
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
