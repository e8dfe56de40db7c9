/*
 * Resolves a Windows path to an open handle on the folder that holds its last name. It starts at
 * the drive's root and takes one component at a time with fstatat and openat, so no link on the
 * way is followed. Each name is looked up exactly first, then through FolderCache's listing, whose
 * answer is checked again through the open folder. A failure stops the walk and records a
 * PathProblem naming, in Windows form, the path reached. The last name is looked at but not
 * opened; its lstat goes to the caller.
 */
#include "platform/posix/no_follow_walk.h"

#include "platform/files.h"
#include "platform/posix/folder_cache.h"
#include "platform/posix/path_split.h"

#include <cerrno>

#include <fcntl.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

struct Found {
    std::string name;
    std::optional<struct stat> st;
};

// The entry of an open folder that a name from a Windows path means.
Found findIn(int folder, const fs::path& folderPath, const std::string& name)
{
    if (auto st = statIn(folder, name))
        return {name, st};
    // The listing is only a hint for the name: what it names is looked at
    // through the open folder.
    if (auto actual = FolderCache::instance().findName(folderPath, name)) {
        if (auto st = statIn(folder, *actual))
            return {*actual, st};
    }
    return {name, std::nullopt};
}

std::string withoutTrailingBlanksAndDots(const std::string& name)
{
    // Drops only trailing '.' and ' ' characters, and a name made only of them stays whole: "a. ."
    // gives "a", while "..." stays "...".
    const std::size_t kept = name.find_last_not_of(". ");
    return kept == std::string::npos ? name : name.substr(0, kept + 1);
}

PathProblem problemAt(PathRefusal refusal, const fs::path& posix)
{
    return {refusal, toWindowsPath(posix)};
}

}  // namespace

std::optional<struct stat> statIn(int folder, const std::string& name)
{
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return st;
}

WalkedPath walkNoFollow(std::string_view windowsPath)
{
    WalkedPath walked;
    auto split = splitWindowsPath(windowsPath);
    if (!split) {
        walked.problem = PathProblem{PathRefusal::UnknownDrive, std::string(windowsPath)};
        return walked;
    }
    // A path of just a drive names no file.
    if (split->components.empty()) {
        walked.problem = problemAt(PathRefusal::NotAFile, split->start);
        return walked;
    }
    // The drive's root is named by the drive table: a link there is meant.
    walked.folderPath = split->start;
    // An O_PATH descriptor only names the folder for the openat and fstatat calls that follow; it
    // gives no access to its contents.
    walked.folder = Descriptor(::open(split->start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (walked.folder.get() < 0) {
        walked.problem = problemAt(PathRefusal::Missing, split->start);
        return walked;
    }
    // Every component but the last must be a folder.
    for (std::size_t i = 0; i + 1 < split->components.size(); ++i) {
        Found found = findIn(walked.folder.get(), walked.folderPath, split->components[i]);
        const fs::path here = walked.folderPath / found.name;
        // A link is let through here only so that the check below reports it as ThroughLink.
        if (!found.st || !(S_ISDIR(found.st->st_mode) || S_ISLNK(found.st->st_mode))) {
            walked.problem = problemAt(found.st ? PathRefusal::NotAFolder : PathRefusal::Missing, here);
            return walked;
        }
        Descriptor next(S_ISLNK(found.st->st_mode) ? -1
                                                   : ::openat(walked.folder.get(), found.name.c_str(),
                                                              O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A folder swapped for a link after the look at it fails to open.
        struct stat opened {};
        if (next.get() < 0 || ::fstat(next.get(), &opened) != 0 || !S_ISDIR(opened.st_mode)) {
            // The name is looked at again to tell a link apart from a folder that vanished.
            auto now = statIn(walked.folder.get(), found.name);
            const bool link = now && S_ISLNK(now->st_mode);
            walked.problem = problemAt(link ? PathRefusal::ThroughLink : PathRefusal::Missing, here);
            // The folder handle is dropped so callers see -1, as for a folder that was never
            // reached.
            walked.folder = Descriptor(-1);
            return walked;
        }
        walked.folder = std::move(next);
        walked.folderPath = here;
    }

    Found leaf = findIn(walked.folder.get(), walked.folderPath, split->components.back());
    // The retry applies only to a missing last name. leaf then carries the trimmed name even when
    // that is not found either: "a b." becomes "a b".
    if (!leaf.st) {
        const std::string trimmed = withoutTrailingBlanksAndDots(split->components.back());
        if (trimmed != leaf.name)
            leaf = findIn(walked.folder.get(), walked.folderPath, trimmed);
    }
    walked.leaf = std::move(leaf.name);
    walked.leafStat = leaf.st;
    return walked;
}

}  // namespace platform
