#pragma once
// Calls on POSIX paths of any length.
//
// The kernel refuses a path of PATH_MAX bytes or more, yet a file system
// holds folders as deep as anyone makes them. A long path is reached by
// opening its folders piece by piece, each piece relative to the folder
// descriptor before it, and the last step is made relative to the folder
// that holds the entry. Short paths take the plain calls.

#include <filesystem>
#include <optional>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

enum class LinkRule { Follow, NoFollow };

// stat (Follow) or lstat (NoFollow) of a path; nullopt when it fails.
std::optional<struct stat> statPath(const std::filesystem::path& path, LinkRule rule);
// What a Windows path names, links followed (defined with the file layer).
std::optional<struct stat> statOf(std::string_view windowsPath);
// open(2) of a path; -1 when it fails.
int openPath(const std::filesystem::path& path, int flags);
// opendir(3) of a path; nullptr when it fails.
DIR* openFolder(const std::filesystem::path& path);

}  // namespace platform
