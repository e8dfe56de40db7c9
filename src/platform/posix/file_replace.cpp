#include "platform/files.h"

#include "platform/posix/folder_cache.h"

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool close()
    {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A name of its own beside the target; a leftover of a killed process only
// costs a retry.
fs::path siblingName(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    return target.parent_path()
        / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++)
           + ".new");
}

// The new file gets the old one's owner where this process may give it (as
// root, or a group of the user's); false when it could not.
bool keepOwner(int fd, const struct stat& existing)
{
    if (existing.st_uid == ::geteuid() && existing.st_gid == ::getegid())
        return true;
    return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

bool syncFolder(const fs::path& folder)
{
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

}  // namespace

ReplaceResult writeFileReplacing(std::string_view windowsPath, std::string_view content)
{
    auto mapped = mapPath(windowsPath);
    if (!mapped)
        return ReplaceResult::CannotCreate;
    // Through a symbolic link the file it names is replaced, not the link.
    std::error_code ec;
    fs::path target = fs::weakly_canonical(*mapped, ec);
    if (ec)
        target = *mapped;

    struct stat existing {};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return ReplaceResult::CannotCreate;

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = siblingName(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return ReplaceResult::CannotCreate;

    Descriptor file(fd);
    if (exists)
        keepOwner(fd, existing);
    bool ok = (!exists || ::fchmod(fd, existing.st_mode & 07777) == 0) && writeAll(fd, content) && ::fsync(fd) == 0
        && file.close() && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return ReplaceResult::WriteFailed;
    }
    syncFolder(target.parent_path());
    FolderCache::instance().forget(target.parent_path());
    return ReplaceResult::Written;
}

}  // namespace platform
