// Windows paths resolved to POSIX paths without regard to letter case.

#include "platform/files.h"

#include "platform/posix/folder_cache.h"
#include "platform/posix/path_at.h"
#include "platform/posix/path_split.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

}  // namespace

std::optional<SplitPath> splitWindowsPath(std::string_view path)
{
    SplitPath split;
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':') {
        auto root = drives()->root(path[0]);
        if (!root)
            return std::nullopt;
        split.start = *root;
        rest.remove_prefix(2);
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        return std::nullopt;
    } else if (!path.empty() && isSeparator(path[0])) {
        auto root = drives()->root(windowsFolder().front());
        if (!root)
            return std::nullopt;
        split.start = *root;
    } else {
        std::error_code ec;
        split.start = fs::current_path(ec);
        if (ec)
            return std::nullopt;
    }
    std::size_t begin = 0;
    while (begin <= rest.size()) {
        std::size_t end = begin;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        std::string_view part = rest.substr(begin, end - begin);
        if (part == "..") {
            if (!split.components.empty())
                split.components.pop_back();
        } else if (!part.empty() && part != ".") {
            split.components.push_back(posixNameOf(part));
        }
        begin = end + 1;
    }
    return split;
}

namespace {

bool pathExists(const fs::path& p)
{
    return statPath(p, LinkRule::NoFollow).has_value();
}

std::optional<fs::path> resolve(std::string_view windowsPath, bool keepMissing)
{
    auto split = splitWindowsPath(windowsPath);
    if (!split)
        return std::nullopt;
    // Scanned paths mostly name files exactly as they are: one look-up.
    std::string exactPath = split->start.native();
    for (const std::string& part : split->components) {
        if (exactPath.empty() || exactPath.back() != '/')
            exactPath += '/';
        exactPath += part;
    }
    if (pathExists(exactPath))
        return fs::path(std::move(exactPath));
    // Next most often only the last name differs in case: its folder, found
    // exactly, is all the walk below would give before that name.
    if (!split->components.empty()) {
        fs::path folder = fs::path(exactPath).parent_path();
        if (pathExists(folder)) {
            if (auto actual = FolderCache::instance().findName(folder, split->components.back()))
                return folder / *actual;
            if (!keepMissing)
                return std::nullopt;
            return folder / split->components.back();
        }
    }

    fs::path current = split->start;
    bool missing = false;
    for (const std::string& part : split->components) {
        if (!missing) {
            fs::path exact = current / part;
            if (pathExists(exact)) {
                current = std::move(exact);
                continue;
            }
            if (auto actual = FolderCache::instance().findName(current, part)) {
                current /= *actual;
                continue;
            }
            if (!keepMissing)
                return std::nullopt;
            missing = true;
        }
        current /= part;
    }
    return current;
}

// Windows drops the blanks and dots that end a path's last name, so a Run
// value "app.exe /min" cut to "app.exe " names app.exe. A last name of
// nothing else keeps them.
std::string_view withoutTrailingBlanksAndDots(std::string_view windowsPath)
{
    const std::size_t nameStart = windowsPath.find_last_of("\\/") + 1;
    const std::size_t kept = windowsPath.find_last_not_of(". ");
    if (kept == std::string_view::npos || kept < nameStart)
        return windowsPath;
    return windowsPath.substr(0, kept + 1);
}

}  // namespace

std::optional<fs::path> resolvePath(std::string_view windowsPath)
{
    if (auto found = resolve(windowsPath, false))
        return found;
    const std::string_view trimmed = withoutTrailingBlanksAndDots(windowsPath);
    if (trimmed.size() == windowsPath.size())
        return std::nullopt;
    return resolve(trimmed, false);
}

std::optional<fs::path> mapPath(std::string_view windowsPath)
{
    // Written where reading finds it, and a new file under the name Windows
    // would give it, so that what is written can be read back.
    if (auto found = resolvePath(windowsPath))
        return found;
    return resolve(withoutTrailingBlanksAndDots(windowsPath), true);
}

}  // namespace platform
