#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// A Windows path walked from its drive's root one name at a time, each
// folder opened relative to the one before it and never through a link.
// What the walk ends on is the folder that holds the last name, held open:
// a later change of the path's folders no longer moves it.

#include "platform/posix/descriptors.h"
#include "platform/scanned_files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace platform {

struct WalkedPath {
    Descriptor folder{-1};                // the folder of the last name (O_PATH); -1 when not reached
    std::filesystem::path folderPath;     // that folder's POSIX path, as walked
    std::string leaf;                     // the last name as found on disk, or as written when it is not there
    std::optional<struct stat> leafStat;  // the last name itself, links not followed; nullopt when missing
    std::optional<PathProblem> problem;   // why the folder of the last name was not reached
};

// Names are matched as the path resolver matches them: exactly first, then
// without regard to letter case; a last name that is not there is tried
// without the blanks and dots that end it, as Windows drops them.
WalkedPath walkNoFollow(std::string_view windowsPath);

// The lstat of a name in an open folder; nullopt when it is not there.
std::optional<struct stat> statIn(int folder, const std::string& name);

}  // namespace platform
