#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// A Windows path taken apart: the POSIX folder it starts from (its drive's
// root, or the working folder) and its names, with "." and ".." applied
// the way Windows applies them, before anything on disk is looked at.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SplitPath {
    std::filesystem::path start;
    std::vector<std::string> components;  // POSIX names (posixNameOf)
};

// Nullopt when the drive is unknown or the path is a network path.
std::optional<SplitPath> splitWindowsPath(std::string_view path);

}  // namespace platform
