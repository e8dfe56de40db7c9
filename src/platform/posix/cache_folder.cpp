// The product's folder in the user's cache.

#include "platform/files.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

std::optional<fs::path> userCacheFolderPath()
{
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = fs::path(home) / ".cache";
    else
        return std::nullopt;
    std::error_code ec;
    fs::create_directories(base, ec);
    const fs::path folder = base / "norvane";
    ::mkdir(folder.c_str(), 0700);
    // The folder itself, not what a link of that name points at; a folder
    // made by someone else (another user, or the user whose cache a root
    // run was given) is not the cache of this process.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    const bool own =
        ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!own)
        return std::nullopt;
    return folder;
}

std::optional<std::string> userCacheFolder()
{
    auto folder = userCacheFolderPath();
    if (!folder)
        return std::nullopt;
    return toWindowsPath(*folder);
}

}  // namespace platform
