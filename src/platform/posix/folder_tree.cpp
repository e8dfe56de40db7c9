// Walking folder trees without following links: each folder is opened
// relative to the one above it with O_NOFOLLOW, and left through its ".."
// only when that is the folder the walk came from (device and inode), so a
// folder moved elsewhere meanwhile stops the walk instead of leading out of
// the tree. Only the walk's names are kept per level, never a descriptor,
// so no depth is too deep. Deleting makes each folder writable by its owner
// (entries of a folder without write rights cannot be removed), empties it
// and then removes it from its parent.

#include "platform/folder_tree.h"

#include "platform/files.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/no_follow_walk.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What a walk does with what it meets.
struct TreeVisitor {
    bool makeWritable = false;
    // A file, link or other non-folder entry of an open folder; false stops the walk.
    std::function<bool(int folder, const std::string& name, const struct stat& st)> entry;
    // A folder entered, and one that could not be; false stops the walk.
    std::function<void(const std::string& name)> entered;
    std::function<bool(const std::string& name)> notEntered;
    // A folder whose entries were all visited, in the open folder above it.
    std::function<void(int above, const std::string& name)> left;
};

// One folder of the walk's way down.
struct TreeLevel {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;                // in the folder above
    std::vector<std::string> names;  // entries still to visit
};

std::optional<std::vector<std::string>> entryNamesOf(int folder)
{
    int listFd = ::dup(folder);
    if (listFd < 0)
        return std::nullopt;
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Walks the folder `top` of the open folder `parent`, depth first. False
// when the visitor stopped it or the way back up was not the way down.
bool walkFolderTree(int parent, const std::string& top, const TreeVisitor& visitor)
{
    std::vector<TreeLevel> levels;
    Descriptor here(-1);
    auto enter = [&](int from, const std::string& name) {
        Descriptor folder(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (folder.get() < 0 || ::fstat(folder.get(), &st) != 0)
            return false;
        if (visitor.makeWritable && (st.st_mode & S_IWUSR) == 0)
            static_cast<void>(::fchmod(folder.get(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR));
        auto names = entryNamesOf(folder.get());
        if (!names)
            return false;
        levels.push_back({st.st_dev, st.st_ino, name, std::move(*names)});
        here = std::move(folder);
        if (visitor.entered)
            visitor.entered(name);
        return true;
    };
    if (!enter(parent, top)) {
        static_cast<void>(visitor.notEntered(top));
        return false;
    }
    while (!levels.empty()) {
        TreeLevel& level = levels.back();
        if (!level.names.empty()) {
            const std::string name = std::move(level.names.back());
            level.names.pop_back();
            const auto st = statIn(here.get(), name);
            if (!st)
                continue;  // gone meanwhile
            const int folder = here.get();
            const bool goOn = S_ISDIR(st->st_mode) ? enter(folder, name) || visitor.notEntered(name)
                                                   : visitor.entry(folder, name, *st);
            if (!goOn)
                return false;
            continue;
        }
        const std::string name = std::move(level.name);
        levels.pop_back();
        Descriptor above(-1);
        if (!levels.empty()) {
            above = Descriptor(::openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat st {};
            if (above.get() < 0 || ::fstat(above.get(), &st) != 0 || st.st_dev != levels.back().device
                || st.st_ino != levels.back().inode)
                return false;
        }
        visitor.left(levels.empty() ? parent : above.get(), name);
        here = std::move(above);
    }
    return true;
}

bool mayDelete(const DeletableFile& deletable, const std::string& name, const struct stat& st)
{
    return S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && (!deletable || deletable(name)));
}

bool unlinked(int folder, const std::string& name, int flags)
{
    return ::unlinkat(folder, name.c_str(), flags) == 0 || errno == ENOENT;
}

}  // namespace

bool DeleteFolderTree(std::string_view windowsPath, const DeletableFile& deletable)
{
    WalkedPath walked = walkNoFollow(windowsPath);
    if (walked.problem || walked.folder.get() < 0 || !walked.leafStat)
        return false;
    if (!S_ISDIR(walked.leafStat->st_mode))
        return mayDelete(deletable, walked.leaf, *walked.leafStat) && unlinked(walked.folder.get(), walked.leaf, 0);

    bool all = true;
    TreeVisitor visitor;
    visitor.makeWritable = true;
    visitor.entry = [&](int folder, const std::string& name, const struct stat& st) {
        all = mayDelete(deletable, name, st) && unlinked(folder, name, 0) && all;
        return true;
    };
    visitor.notEntered = [&](const std::string&) {
        all = false;
        return true;
    };
    visitor.left = [&](int above, const std::string& name) { all = unlinked(above, name, AT_REMOVEDIR) && all; };
    const bool walkedWhole = walkFolderTree(walked.folder.get(), walked.leaf, visitor);
    return walkedWhole && all;
}

TreeSurvey surveyFolderTree(std::string_view windowsPath, const DeletableFile& deletable)
{
    WalkedPath walked = walkNoFollow(windowsPath);
    if (walked.problem || walked.folder.get() < 0 || !walked.leafStat)
        return {TreeContents::Unreadable, std::string(windowsPath)};
    const std::filesystem::path top = walked.folderPath / walked.leaf;
    if (!S_ISDIR(walked.leafStat->st_mode)) {
        if (mayDelete(deletable, walked.leaf, *walked.leafStat))
            return {TreeContents::OnlyDeletable, {}};
        return {TreeContents::HoldsOther, toWindowsPath(top)};
    }

    // The names of the folders from the top down to the walk's current
    // one, for the report.
    std::vector<std::string> way;
    TreeSurvey survey{TreeContents::OnlyDeletable, {}};
    auto stopAt = [&](TreeContents contents, const std::string& name) {
        std::filesystem::path at = walked.folderPath;
        for (const std::string& folder : way)
            at /= folder;
        survey = {contents, toWindowsPath(at / name)};
        return false;
    };
    TreeVisitor visitor;
    visitor.entry = [&](int, const std::string& name, const struct stat& st) {
        return mayDelete(deletable, name, st) || stopAt(TreeContents::HoldsOther, name);
    };
    visitor.entered = [&](const std::string& name) { way.push_back(name); };
    visitor.notEntered = [&](const std::string& name) { return stopAt(TreeContents::Unreadable, name); };
    visitor.left = [&](int, const std::string&) { way.pop_back(); };
    const bool walkedWhole = walkFolderTree(walked.folder.get(), walked.leaf, visitor);
    if (!walkedWhole && survey.contents == TreeContents::OnlyDeletable)
        survey = {TreeContents::Unreadable, toWindowsPath(top)};
    return survey;
}

}  // namespace platform
