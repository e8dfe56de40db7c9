// Files of a folder of the user's own, reached through the folder's
// descriptor.

#include "platform/own_folder.h"

#include "platform/posix/descriptors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A name in the folder itself: no "/" to lead elsewhere, no "." or "..".
bool isPlainName(std::string_view name)
{
    // Also refuses a name holding a null byte, which would end the C string early.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// A killed writer leaves its new file behind; the next write of the same
// name removes the ones whose process is gone.
void removeStaleNewFiles(int folder, const std::string& target)
{
    // A dup shares the file offset with the folder's descriptor, so rewinddir is needed to list
    // from the start on every call.
    const int listing = ::dup(folder);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        auto pid = siblingWriter(entry->d_name, target);
        // Only files of another process that kill reports as gone (ESRCH) are removed. A live
        // process, or one that kill may not signal, keeps its file.
        if (pid && *pid != ::getpid() && ::kill(*pid, 0) != 0 && errno == ESRCH)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

std::optional<OwnFolder> OwnFolder::open(std::string_view windowsPath)
{
    auto path = resolvePath(windowsPath);
    if (!path)
        return std::nullopt;
    OwnFolder folder(::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // Accepted only when it is a folder, not a link, owned by the effective user, and writable by
    // neither group nor others.
    if (folder.fd_ < 0 || ::fstat(folder.fd_, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    return folder;
}

OwnFolder::OwnFolder(OwnFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

OwnFolder::~OwnFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

ReadOnlyFile OwnFolder::openFile(std::string_view name) const
{
    ReadOnlyFile file;
    if (!isPlainName(name))
        return file;
    const std::string entry(name);
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the regular-file check then refuses.
    int fd = ::openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return file;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return file;
    }
    file.fd_ = fd;
    // The size seen at open is kept with the descriptor.
    file.openedSize_ = st.st_size;
    return file;
}

bool OwnFolder::replaceFile(std::string_view name, std::string_view content) const
{
    if (!isPlainName(name))
        return false;
    static std::atomic<unsigned> counter{0};
    const std::string target(name);
    removeStaleNewFiles(fd_, target);
    std::string temporary;
    int fd = -1;
    // Up to 100 names are tried. A name already taken moves to the next counter value, and any
    // other error stops at once. Target "a" in process 42 first tries ".a.42.0" followed by
    // kSiblingSuffix.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = "." + target + "." + std::to_string(::getpid()) + "." + std::to_string(counter++)
            + std::string(kSiblingSuffix);
        fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        noteFileError();
        return false;
    }
    Descriptor file(fd);
    // The data is written, synced and closed before the rename, so the target is replaced only by
    // content that reached the disk. The folder's fsync then records the rename itself.
    if (writeAll(fd, content) && ::fsync(fd) == 0 && file.close()
        && ::renameat(fd_, temporary.c_str(), fd_, target.c_str()) == 0) {
        static_cast<void>(::fsync(fd_));
        return true;
    }
    noteFileError();
    ::unlinkat(fd_, temporary.c_str(), 0);
    return false;
}

}  // namespace platform
