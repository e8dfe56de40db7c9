/*
 * Gives Windows-style file attributes to Linux files. On a FAT volume, an ioctl reads and writes
 * the volume's own attribute byte. Elsewhere, read-only is the absence of all write permission
 * bits, and hidden, system, archive and temporary are kept as hex text in the user.DOSATTRIB
 * extended attribute. The exported functions resolve a Windows path first; FILE_ATTRIBUTE_NORMAL
 * is reported when no bit is set and is dropped when setting.
 */
#include "platform/posix/dos_attributes.h"

#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

// Attributes kept by a FAT volume itself; nullopt elsewhere.
std::optional<std::uint32_t> fatAttributes(const fs::path& p)
{
    // A file that cannot be opened for reading, or an ioctl that fails off FAT, gives nullopt, and
    // the caller then uses the mode and the extended attribute.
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

}  // namespace

// Any one write bit makes the file writable; read-only means all three are clear.
bool hasWriteBits(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The stored bits of the "0x22" text that Wine and Samba write.
std::uint32_t storedAttributes(const fs::path& p)
{
    // At most 63 bytes are read, so the zeroed buffer keeps a terminator for strtoul. Text without
    // a "0x" prefix and at least one character after it counts as no bits. Other bits are masked
    // off, so "0x22" gives hidden and archive.
    char text[64] = {};
    ssize_t n = ::getxattr(p.c_str(), kDosAttribute, text, sizeof text - 1);
    if (n <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return 0;
    return static_cast<std::uint32_t>(std::strtoul(text + 2, nullptr, 16)) & kStoredBits;
}

bool storeAttributes(const fs::path& p, std::uint32_t bits)
{
    // Zero bits removes the attribute, and an attribute already absent (ENODATA) counts as
    // success.
    if (bits == 0) {
        if (::removexattr(p.c_str(), kDosAttribute) == 0)
            return true;
        return errno == ENODATA;
    }
    char text[16];
    int n = std::snprintf(text, sizeof text, "0x%x", bits);
    // Only the n characters are stored, without the terminator.
    return ::setxattr(p.c_str(), kDosAttribute, text, static_cast<std::size_t>(n), 0) == 0;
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
    return p && setDosAttributes(*p, attributes);
}

bool setDosAttributes(const fs::path& p, std::uint32_t attributes)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return false;
    attributes &= ~FILE_ATTRIBUTE_NORMAL;
    if (fatAttributes(p)) {
        // The ioctl sets the whole attribute byte, so a directory's directory bit is passed back
        // with the new bits.
        std::uint32_t keep = S_ISDIR(st.st_mode) ? std::uint32_t{FILE_ATTRIBUTE_DIRECTORY} : 0u;
        return setFatAttributes(p, (attributes & (kStoredBits | FILE_ATTRIBUTE_READONLY)) | keep);
    }
    // Read-only clears all three write bits. Clearing read-only adds owner write only when no
    // write bit is set; otherwise the mode stays.
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (!hasWriteBits(mode))
        mode |= S_IWUSR;
    // The mode changes before the extended attribute, so a failing setxattr returns false after
    // chmod has already applied.
    if (::chmod(p.c_str(), mode) != 0)
        return false;
    return storeAttributes(p, attributes & kStoredBits);
}

}  // namespace platform
