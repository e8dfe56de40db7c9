/*
 * Replaces a file's contents all at once: the new bytes go to a sibling file in the same folder,
 * which is flushed and then renamed over the target, so readers see the old file or the new one.
 * FileReplacement runs the steps in a fixed order: the constructor creates the sibling with the
 * old file's owner and mode, write appends, finish flushes and closes, and commit renames. The
 * destructor deletes a sibling that was never committed. writeFileReplacing runs every step for
 * one buffer.
 */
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
    // An unreadable folder gives an empty iteration, so the cleanup does not stop a write.
    std::error_code ec;
    const std::string targetName = target.filename().string();
    for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
        auto pid = siblingWriter(entry.path().filename().string(), targetName);
        // kill with signal 0 only probes for the process; ESRCH alone shows it is gone, and this
        // process's own id is skipped so a sibling it is still writing stays.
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
    // fchown is called only when the ids differ, so a writer replacing its own file needs no
    // privilege.
    return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

}  // namespace

FileReplacement::FileReplacement(std::string_view windowsPath)
{
    auto mapped = mapPath(windowsPath);
    if (!mapped) {
        noteFileError(ENOENT);
        return;
    }
    // Through a symbolic link the file it names is replaced, not the link.
    std::error_code ec;
    // weakly_canonical resolves the links in the part of the path that exists; on error the mapped
    // path is used unchanged.
    target_ = fs::weakly_canonical(*mapped, ec);
    if (ec)
        target_ = *mapped;

    struct stat existing {};
    bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        noteFileError(EISDIR);
        return;
    }
    // A rename would cut the other hard links off the new content, so such a file is refused with
    // HardLinksNotKept.
    if (exists && existing.st_nlink > 1) {
        noteFileError(EMLINK);
        opened_ = ReplaceResult::HardLinksNotKept;
        return;
    }
    removeStaleSiblings(target_);

    Descriptor file(createSibling(target_, 0666, sibling_));
    if (file.get() < 0) {
        noteFileError();
        return;
    }
    if (exists && !keepOwner(file.get(), existing)) {
        noteFileError(EPERM);
        ::unlink(sibling_.c_str());
        opened_ = ReplaceResult::OwnerNotKept;
        return;
    }
    // Only the permission bits are copied; a new target keeps the mode the sibling was created
    // with.
    if (exists && ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
        noteFileError();
        ::unlink(sibling_.c_str());
        opened_ = ReplaceResult::WriteFailed;
        return;
    }
    // release hands the descriptor to fd_, so the Descriptor does not close it at the end of the
    // scope.
    fd_ = file.release();
    opened_ = ReplaceResult::Written;
}

FileReplacement::~FileReplacement()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Only a sibling this object created is removed, and only before commit; after commit that
    // name belongs to the target.
    if (opened_ == ReplaceResult::Written && !committed_)
        ::unlink(sibling_.c_str());
}

bool FileReplacement::write(std::string_view bytes)
{
    return fd_ >= 0 && !finished_ && writeAll(fd_, bytes);
}

bool FileReplacement::finish()
{
    if (fd_ < 0 || finished_)
        return false;
    // The Descriptor closes it on every path; fd_ is cleared first so the destructor cannot close
    // it twice, and a failed finish cannot be tried again.
    Descriptor file(fd_);
    fd_ = -1;
    if (::fsync(file.get()) != 0 || !file.close()) {
        noteFileError();
        return false;
    }
    finished_ = true;
    return true;
}

bool FileReplacement::commit()
{
    // commit works once, and only after a finish that succeeded.
    if (!finished_ || committed_)
        return false;
    if (::rename(sibling_.c_str(), target_.c_str()) != 0) {
        noteFileError();
        return false;
    }
    committed_ = true;
    // The folder is synced so the rename itself lasts, and its listing is dropped because the
    // entry changed.
    syncFolder(target_.parent_path());
    FolderCache::instance().forget(target_.parent_path());
    return true;
}

ReplaceResult writeFileReplacing(std::string_view windowsPath, std::string_view content)
{
    FileReplacement replacement(windowsPath);
    if (replacement.opened() != ReplaceResult::Written)
        return replacement.opened();
    if (!replacement.write(content) || !replacement.finish() || !replacement.commit())
        return ReplaceResult::WriteFailed;
    return ReplaceResult::Written;
}

}  // namespace platform
