#include "platform/files.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace platform {

std::optional<std::string> userCacheFolder()
{
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = fs::path(home) / ".cache";
    else
        return std::nullopt;
    fs::path folder = base / "norvane";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec))
        return std::nullopt;
    return toWindowsPath(folder);
}

}  // namespace platform
