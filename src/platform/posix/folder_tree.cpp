// Deleting a folder tree without following links: each folder is opened
// relative to the one above it with O_NOFOLLOW, made writable by its owner
// (entries of a folder without write rights cannot be removed), emptied and
// then removed from its parent.

#include "platform/folder_tree.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/no_follow_walk.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform {

namespace {

// Deeper trees are left in place rather than holding a descriptor for
// every level.
constexpr int kMaxDepth = 256;

bool removeEntry(int parent, const std::string& name, int depth);

// Removes everything inside the open folder.
bool emptyFolder(int folder, int depth)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0)
        return false;
    if ((st.st_mode & S_IWUSR) == 0)
        static_cast<void>(::fchmod(folder, (st.st_mode & 07777) | S_IWUSR | S_IXUSR));
    int listFd = ::dup(folder);
    if (listFd < 0)
        return false;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    bool all = true;
    for (const std::string& name : names)
        all = removeEntry(folder, name, depth) && all;
    return all;
}

bool removeEntry(int parent, const std::string& name, int depth)
{
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
    if (depth >= kMaxDepth)
        return false;
    Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return false;
    const bool emptied = emptyFolder(folder.get(), depth + 1);
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || (emptied && errno == ENOENT);
}

}  // namespace

bool DeleteFolderTree(std::string_view windowsPath)
{
    WalkedPath walked = walkNoFollow(windowsPath);
    if (walked.problem || walked.folder.get() < 0 || !walked.leafStat)
        return false;
    return removeEntry(walked.folder.get(), walked.leaf, 0);
}

}  // namespace platform
