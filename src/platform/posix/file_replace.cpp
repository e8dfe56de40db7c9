#include "platform/files.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/folder_cache.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The new file gets the old one's owner where this process may give it (as
// root, or a group of the user's); false when it could not.
bool keepOwner(int fd, const struct stat& existing)
{
    if (existing.st_uid == ::geteuid() && existing.st_gid == ::getegid())
        return true;
    return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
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
    int fd = createSibling(target, 0666, temporary);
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
