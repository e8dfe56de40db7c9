/*
 * Builds and removes a chain of nested folders deeper than a full path may reach, working only
 * through folder descriptors. The constructor opens the root and, at each level, creates the next
 * folder relative to the open one, descends into it and writes one file. The destructor opens the
 * same chain from the top again, then removes each level's file and folder on the way back up.
 * folder and file give the POSIX paths of a level, made from the same names that folderName and
 * fileName produce.
 */
#include "support/deep_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

DeepTree::DeepTree(fs::path root, int depth, std::size_t nameLength, std::string_view extension,
                   std::string_view content)
    : root_(std::move(root)), depth_(depth), nameLength_(nameLength), extension_(extension)
{
    // Each step is relative to an open descriptor, so no call is ever given the full, too-long
    // path; a failed open stops the loop.
    int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= depth_ && folder >= 0; ++level) {
        const std::string name = folderName(level);
        EXPECT_EQ(::mkdirat(folder, name.c_str(), 0755), 0) << "level " << level;
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
        // O_EXCL makes creating the file fail if one already exists there.
        const int file = ::openat(folder, fileName(level).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(file);
    }
    if (folder >= 0)
        ::close(folder);
}

DeepTree::~DeepTree()
{
    // Down to the bottom folder, then each file and folder on the way up.
    std::vector<int> folders{::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // Opening stops at the first level that cannot be opened, so only the folders that were
    // reached are removed.
    for (int level = 1; level <= depth_ && folders.back() >= 0; ++level)
        folders.push_back(::openat(folders.back(), folderName(level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Runs from the deepest level up: a folder can only be removed once it is empty and closed.
    for (int level = static_cast<int>(folders.size()) - 1; level >= 1; --level) {
        ::unlinkat(folders[level], fileName(level).c_str(), 0);
        ::close(folders[level]);
        ::unlinkat(folders[level - 1], folderName(level).c_str(), AT_REMOVEDIR);
    }
    ::close(folders.front());
}

fs::path DeepTree::folder(int level) const
{
    fs::path path = root_;
    // The path is assembled as text and may be longer than plain path-based calls accept.
    for (int i = 1; i <= level; ++i)
        path /= folderName(i);
    return path;
}

fs::path DeepTree::file(int level) const
{
    return folder(level) / fileName(level);
}

std::string DeepTree::folderName(int level) const
{
    std::string name = "d" + std::to_string(level);
    // Pads with 'x' or cuts to nameLength: level 3 with a length of 5 gives "d3xxx".
    name.resize(nameLength_, 'x');
    return name;
}

std::string DeepTree::fileName(int level) const
{
    // The level number is not padded: level 3 with ".txt" gives "t3.txt".
    return "t" + std::to_string(level) + extension_;
}

}  // namespace testing_support
