// Copies that keep exactly the bytes and the permission bits asked for, and
// the private folder they are kept in.

#include "platform/files.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/folder_cache.h"
#include "platform/posix/path_at.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

std::optional<std::uint32_t> filePermissions(std::string_view windowsPath)
{
    auto st = statOf(windowsPath);
    if (!st)
        return std::nullopt;
    return static_cast<std::uint32_t>(st->st_mode & 07777);
}

std::optional<std::uint32_t> regularFilePermissions(std::string_view windowsPath)
{
    const auto path = resolvePath(windowsPath);
    if (!path)
        return std::nullopt;
    const auto st = statPath(*path, LinkRule::NoFollow);
    if (!st || !S_ISREG(st->st_mode))
        return std::nullopt;
    return static_cast<std::uint32_t>(st->st_mode & 07777);
}

bool createPrivateFolder(std::string_view windowsPath)
{
    auto path = mapPath(windowsPath);
    if (!path) {
        noteFileError(ENOENT);
        return false;
    }
    if (::mkdir(path->c_str(), 0700) == 0) {
        FolderCache::instance().forget(path->parent_path());
        return true;
    }
    if (errno != EEXIST) {
        noteFileError();
        return false;
    }
    struct stat st {};
    if (::lstat(path->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        noteFileError(ENOTDIR);
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        noteFileError(EPERM);
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(path->c_str(), 0700) != 0) {
        noteFileError();
        return false;
    }
    return true;
}

CopyResult copyBytes(ReadOnlyFile& source, int target)
{
    char buffer[1 << 16];
    std::int64_t copied = 0;
    for (;;) {
        const std::int64_t n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            noteFileError();
            return CopyResult::SourceUnreadable;
        }
        if (n == 0)
            break;
        if (!writeAll(target, std::string_view(buffer, static_cast<std::size_t>(n))))
            return CopyResult::WriteFailed;
        copied += n;
    }
    // Every byte the source had when it was opened, or the copy is short.
    if (copied < source.openedSize()) {
        noteFileError(EIO);  // the source shrank while it was read
        return CopyResult::WriteFailed;
    }
    return CopyResult::Copied;
}

CopyResult copyFileExact(std::string_view from, std::string_view to, std::uint32_t permissions, bool replace)
{
    ReadOnlyFile source(from);
    return copyFileExact(source, to, permissions, replace);
}

CopyResult copyFileExact(ReadOnlyFile& source, std::string_view to, std::uint32_t permissions, bool replace)
{
    if (!source.isOpen()) {
        noteFileError();
        return CopyResult::SourceUnreadable;
    }

    auto mapped = mapPath(to);
    if (!mapped) {
        noteFileError(ENOENT);
        return CopyResult::CannotCreate;
    }
    // The folders above the target are taken as they resolve; a link in the
    // target's own place is not followed, so the copy lands in that folder
    // and nowhere a planted link points.
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(mapped->parent_path(), ec);
    if (ec)
        folder = mapped->parent_path();
    const fs::path target = folder / mapped->filename();
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0
        && (!replace || !(S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode)))) {
        noteFileError(EEXIST);
        return CopyResult::CannotCreate;
    }

    fs::path temporary;
    Descriptor copy(createSibling(target, 0600, temporary));
    if (copy.get() < 0) {
        noteFileError();
        return CopyResult::CannotCreate;
    }

    CopyResult result = copyBytes(source, copy.get());
    if (result == CopyResult::Copied
        && (::fchmod(copy.get(), static_cast<mode_t>(permissions & 07777)) != 0 || ::fsync(copy.get()) != 0
            || !copy.close())) {
        noteFileError();
        result = CopyResult::WriteFailed;
    }
    if (result == CopyResult::Copied) {
        // link() never replaces: without `replace` a file that appeared
        // meanwhile is kept.
        bool placed =
            replace ? ::rename(temporary.c_str(), target.c_str()) == 0 : ::link(temporary.c_str(), target.c_str()) == 0;
        if (!placed) {
            noteFileError();
            result = CopyResult::CannotCreate;
        }
    }
    ::unlink(temporary.c_str());
    if (result == CopyResult::Copied) {
        syncFolder(target.parent_path());
        FolderCache::instance().forget(target.parent_path());
    }
    return result;
}

}  // namespace platform
