// Files at paths from a scan, reached without following links.

#include "platform/scanned_files.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/dos_attributes.h"
#include "platform/posix/folder_cache.h"
#include "platform/posix/no_follow_walk.h"

#include <atomic>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// What stands at the last name of a walked path, as a problem; nullopt for
// a regular file.
std::optional<PathProblem> leafProblem(const WalkedPath& walked)
{
    const std::string at = toWindowsPath(walked.folderPath / walked.leaf);
    if (!walked.leafStat)
        return PathProblem{PathRefusal::Missing, at};
    if (S_ISLNK(walked.leafStat->st_mode))
        return PathProblem{PathRefusal::ThroughLink, at};
    if (!S_ISREG(walked.leafStat->st_mode))
        return PathProblem{PathRefusal::NotAFile, at};
    return std::nullopt;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new file in an open folder under a name of its own: ".NAME.PID.N.new".
int createSiblingIn(int folder, const std::string& leaf, std::string& sibling)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        sibling = "." + leaf + "." + std::to_string(::getpid()) + "." + std::to_string(counter++)
            + std::string(kSiblingSuffix);
        int fd = ::openat(folder, sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

enum class AsideResult { Moved, NoName, Unsupported, Failed };

// Moves what has the name in an open folder to a name of its own beside it,
// ".NAME.PID.N.gone", which nothing else uses.
AsideResult moveAside(int folder, const std::string& leaf, std::string& aside)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = "." + leaf + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".gone";
        if (::renameat2(folder, leaf.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0)
            return AsideResult::Moved;
        if (errno == ENOENT)
            return AsideResult::NoName;
        if (errno == EINVAL || errno == ENOSYS)
            return AsideResult::Unsupported;
        if (errno != EEXIST)
            return AsideResult::Failed;
    }
    return AsideResult::Failed;
}

// Gives the new file the name, unless something has it already.
bool renameNoReplace(int folder, const std::string& from, const std::string& to)
{
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link never replaces either.
    return ::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0;
}

}  // namespace

std::string PathProblem::text() const
{
    switch (refusal) {
    case PathRefusal::UnknownDrive:
        return at + " is on no known drive";
    case PathRefusal::Missing:
        return at + " is not there";
    case PathRefusal::ThroughLink:
        return at + " is now a link";
    case PathRefusal::NotAFile:
        return at + " is not a file";
    case PathRefusal::NotAFolder:
        return at + " is not a folder";
    }
    return at;
}

ScannedFile::ScannedFile(std::string_view windowsPath)
{
    WalkedPath walked = walkNoFollow(windowsPath);
    problem_ = walked.problem ? walked.problem : leafProblem(walked);
    if (problem_)
        return;
    Descriptor file(::openat(walked.folder.get(), walked.leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !sameFile(opened, *walked.leafStat)) {
        // Changed between the look and the open: look again.
        walked.leafStat = statIn(walked.folder.get(), walked.leaf);
        problem_ = leafProblem(walked);
        if (!problem_)
            problem_ = PathProblem{PathRefusal::Missing, toWindowsPath(walked.folderPath / walked.leaf)};
        return;
    }
    folder_ = walked.folder.release();
    file_ = file.release();
    leaf_ = std::move(walked.leaf);
    folderPath_ = std::move(walked.folderPath);
}

ScannedFile ScannedFile::processImage(std::string_view imagePath)
{
    ScannedFile image;
    const auto link = resolvePath(imagePath);
    // The process's own link to its program is followed: the kernel keeps
    // it, nobody can plant it.
    Descriptor file(link ? ::open(link->c_str(), O_RDONLY | O_CLOEXEC) : -1);
    struct stat opened {};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 0) {
        image.problem_ = PathProblem{PathRefusal::Missing, std::string(imagePath)};
        return image;
    }
    image.file_ = file.release();
    return image;
}

ScannedFile::ScannedFile(ScannedFile&& other) noexcept
    : problem_(std::move(other.problem_)), folder_(std::exchange(other.folder_, -1)),
      file_(std::exchange(other.file_, -1)), leaf_(std::move(other.leaf_)), folderPath_(std::move(other.folderPath_))
{
}

ScannedFile& ScannedFile::operator=(ScannedFile&& other) noexcept
{
    if (this != &other) {
        std::swap(problem_, other.problem_);
        std::swap(folder_, other.folder_);
        std::swap(file_, other.file_);
        std::swap(leaf_, other.leaf_);
        std::swap(folderPath_, other.folderPath_);
    }
    return *this;
}

ScannedFile::~ScannedFile()
{
    if (file_ >= 0)
        ::close(file_);
    if (folder_ >= 0)
        ::close(folder_);
}

fs::path ScannedFile::self() const
{
    return "/proc/self/fd/" + std::to_string(file_);
}

std::optional<FileIdentity> ScannedFile::identity() const
{
    struct stat opened {};
    if (file_ < 0 || ::fstat(file_, &opened) != 0)
        return std::nullopt;
    return FileIdentity{opened.st_dev, opened.st_ino};
}

std::uint32_t ScannedFile::permissions() const
{
    struct stat st {};
    if (file_ < 0 || ::fstat(file_, &st) != 0)
        return 0;
    return static_cast<std::uint32_t>(st.st_mode & 07777);
}

ReadOnlyFile ScannedFile::openForReading() const
{
    // Opened again through the descriptor: the same file.
    return ReadOnlyFile::openPosix(file_ >= 0 ? self() : fs::path());
}

CopyResult ScannedFile::copyTo(std::string_view to, std::uint32_t permissions) const
{
    if (file_ < 0) {
        noteFileError(ENOENT);
        return CopyResult::SourceUnreadable;
    }
    ReadOnlyFile source = openForReading();
    return copyFileExact(source, to, permissions, false);
}

bool ScannedFile::setAttributes(std::uint32_t attributes) const
{
    return file_ >= 0 && setDosAttributes(self(), attributes);
}

RemoveResult ScannedFile::remove() const
{
    struct stat opened {};
    if (file_ < 0 || ::fstat(file_, &opened) != 0)
        return RemoveResult::Failed;
    if (folder_ < 0)  // a process's image: no name left, or one it was not opened by
        return opened.st_nlink == 0 ? RemoveResult::Gone : RemoveResult::Failed;
    auto now = statIn(folder_, leaf_);
    if (!now)
        return RemoveResult::Gone;
    if (!sameFile(*now, opened))
        return RemoveResult::Replaced;
    if (!hasWriteBits(opened.st_mode))
        return RemoveResult::Failed;
    // Another file may take the name between the look and the unlink (a
    // rename-exchange loop): the name is moved aside first, and only what
    // moved is unlinked, once it is known to be the opened file.
    std::string aside;
    switch (moveAside(folder_, leaf_, aside)) {
    case AsideResult::Moved:
        break;
    case AsideResult::NoName:
        return RemoveResult::Gone;
    case AsideResult::Unsupported:
        // A file system without the flag (some FUSE ones): the name is
        // unlinked as it was looked at.
        if (::unlinkat(folder_, leaf_.c_str(), 0) != 0)
            return RemoveResult::Failed;
        FolderCache::instance().forget(folderPath_);
        return RemoveResult::Removed;
    case AsideResult::Failed:
        return RemoveResult::Failed;
    }
    FolderCache::instance().forget(folderPath_);
    const auto moved = statIn(folder_, aside);
    if (!moved || !sameFile(*moved, opened)) {
        // Another file: it gets its name back, unless something took it meanwhile.
        const bool back = moved && ::renameat2(folder_, aside.c_str(), folder_, leaf_.c_str(), RENAME_NOREPLACE) == 0;
        return back ? RemoveResult::Replaced : RemoveResult::Failed;
    }
    if (::unlinkat(folder_, aside.c_str(), 0) != 0) {
        const int error = errno;
        static_cast<void>(::renameat2(folder_, aside.c_str(), folder_, leaf_.c_str(), RENAME_NOREPLACE));
        errno = error;
        return RemoveResult::Failed;
    }
    return RemoveResult::Removed;
}

Placement placeFile(std::string_view from, std::string_view scannedPath, std::uint32_t permissions)
{
    ReadOnlyFile source(from);
    if (!source.isOpen()) {
        noteFileError();
        return {PlaceResult::SourceUnreadable, std::nullopt};
    }
    WalkedPath walked = walkNoFollow(scannedPath);
    if (walked.problem && walked.problem->refusal == PathRefusal::ThroughLink)
        return {PlaceResult::Refused, walked.problem};
    if (walked.problem) {
        // No folder is made: the reason is the system's, as for any write.
        noteFileError(walked.problem->refusal == PathRefusal::NotAFolder ? ENOTDIR : ENOENT);
        return {PlaceResult::CannotCreate, std::nullopt};
    }
    if (walked.leafStat && S_ISLNK(walked.leafStat->st_mode))
        return {PlaceResult::Refused, leafProblem(walked)};
    if (walked.leafStat) {
        noteFileError(EEXIST);
        return {PlaceResult::Exists, std::nullopt};
    }

    const int folder = walked.folder.get();
    std::string temporary;
    Descriptor copy(createSiblingIn(folder, walked.leaf, temporary));
    if (copy.get() < 0) {
        noteFileError();
        return {PlaceResult::CannotCreate, std::nullopt};
    }
    PlaceResult result = PlaceResult::Placed;
    switch (copyBytes(source, copy.get())) {
    case CopyResult::Copied:
        break;
    case CopyResult::SourceUnreadable:
        result = PlaceResult::SourceUnreadable;
        break;
    default:
        result = PlaceResult::WriteFailed;
        break;
    }
    if (result == PlaceResult::Placed
        && (::fchmod(copy.get(), static_cast<mode_t>(permissions & 07777)) != 0 || ::fsync(copy.get()) != 0
            || !copy.close())) {
        noteFileError();
        result = PlaceResult::WriteFailed;
    }
    if (result == PlaceResult::Placed && !renameNoReplace(folder, temporary, walked.leaf)) {
        const int error = errno;
        noteFileError(error);
        result = error == EEXIST ? PlaceResult::Exists : PlaceResult::CannotCreate;
    }
    ::unlinkat(folder, temporary.c_str(), 0);
    if (result == PlaceResult::Placed) {
        Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (listing.get() >= 0)
            ::fsync(listing.get());
        FolderCache::instance().forget(walked.folderPath);
    }
    return {result, std::nullopt};
}

}  // namespace platform
