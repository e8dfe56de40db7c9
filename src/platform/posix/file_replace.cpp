#include "platform/files.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/folder_cache.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// A killed writer leaves its new file behind; the next write removes the
// ones whose process is gone (a live process of that id, whoever it is,
// keeps its file).
void removeStaleSiblings(const fs::path& target)
{
    std::error_code ec;
    const std::string targetName = target.filename().string();
    for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
        auto pid = siblingWriter(entry.path().filename().string(), targetName);
        if (pid && *pid != ::getpid() && ::kill(*pid, 0) != 0 && errno == ESRCH)
            ::unlink(entry.path().c_str());
    }
}

// The new file gets the old one's owner and group; false when this process
// may not give them (only root may give a file away).
bool keepOwner(int fd, const struct stat& existing)
{
    struct stat created {};
    if (::fstat(fd, &created) != 0)
        return false;
    if (created.st_uid == existing.st_uid && created.st_gid == existing.st_gid)
        return true;
    return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

}  // namespace

ReplaceResult writeFileReplacing(std::string_view windowsPath, std::string_view content)
{
    auto mapped = mapPath(windowsPath);
    if (!mapped) {
        noteFileError(ENOENT);
        return ReplaceResult::CannotCreate;
    }
    // Through a symbolic link the file it names is replaced, not the link.
    std::error_code ec;
    fs::path target = fs::weakly_canonical(*mapped, ec);
    if (ec)
        target = *mapped;

    struct stat existing {};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        noteFileError(EISDIR);
        return ReplaceResult::CannotCreate;
    }
    if (exists && existing.st_nlink > 1) {
        noteFileError(EMLINK);
        return ReplaceResult::HardLinksNotKept;
    }
    removeStaleSiblings(target);

    fs::path temporary;
    int fd = createSibling(target, 0666, temporary);
    if (fd < 0) {
        noteFileError();
        return ReplaceResult::CannotCreate;
    }

    Descriptor file(fd);
    if (exists && !keepOwner(fd, existing)) {
        noteFileError(EPERM);
        ::unlink(temporary.c_str());
        return ReplaceResult::OwnerNotKept;
    }
    bool ok = (!exists || ::fchmod(fd, existing.st_mode & 07777) == 0) && writeAll(fd, content) && ::fsync(fd) == 0
        && file.close() && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        noteFileError();
        ::unlink(temporary.c_str());
        return ReplaceResult::WriteFailed;
    }
    syncFolder(target.parent_path());
    FolderCache::instance().forget(target.parent_path());
    return ReplaceResult::Written;
}

}  // namespace platform
