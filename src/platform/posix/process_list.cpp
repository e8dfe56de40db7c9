// Processes and their loaded program files, read from /proc.

#include "platform/files.h"
#include "platform/processes.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::optional<ProcessId> processIdOf(const std::string& name)
{
    ProcessId id = 0;
    const char* end = name.data() + name.size();
    auto [next, error] = std::from_chars(name.data(), end, id);
    if (error != std::errc{} || next != end || name.empty())
        return std::nullopt;
    return id;
}

// The path of a mapping as the kernel writes it: a line break in a name is
// written as "\012".
std::string unescapedMapPath(std::string_view text)
{
    std::string path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 4) == "\\012") {
            path += '\n';
            i += 3;
        } else {
            path += text[i];
        }
    }
    return path;
}

// The file of an executable mapping of one /proc/PID/maps line; empty for
// anonymous, special ("[vdso]") and non-executable mappings and for
// deleted files.
std::string executableMapping(std::string_view line)
{
    // address perms offset dev inode, then blanks and the path.
    std::size_t at = 0;
    std::string_view perms;
    for (int field = 0; field < 5; ++field) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            return {};
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (field == 1)
            perms = line.substr(at, end - at);
        at = end;
    }
    if (perms.size() < 3 || perms[2] != 'x')
        return {};
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos || line[at] != '/')
        return {};
    std::string_view path = line.substr(at);
    if (path.ends_with(kDeletedMark))
        return {};
    return unescapedMapPath(path);
}

}  // namespace

fs::path procRoot()
{
    const char* root = std::getenv("NORVANE_PROC_ROOT");
    return (root && *root) ? fs::path(root) : fs::path("/proc");
}

std::vector<ProcessId> EnumProcesses()
{
    std::vector<ProcessId> ids;
    std::error_code ec;
    for (fs::directory_iterator it(procRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        if (auto id = processIdOf(it->path().filename().native()))
            ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::vector<std::string>> processModules(ProcessId id, std::size_t maxModules)
{
    const fs::path folder = procRoot() / std::to_string(id);
    std::error_code ec;
    const fs::path exe = fs::read_symlink(folder / "exe", ec);
    if (ec)
        return std::nullopt;  // gone, a kernel thread, or another user's
    std::ifstream maps(folder / "maps");
    if (!maps)
        return std::nullopt;

    std::vector<std::string> posixPaths;
    // A running program whose file was deleted is passed over, as any
    // mapping of a deleted file is; its libraries still count.
    if (!exe.native().ends_with(kDeletedMark))
        posixPaths.push_back(exe.native());
    std::string line;
    while (posixPaths.size() < maxModules && std::getline(maps, line)) {
        std::string path = executableMapping(line);
        if (!path.empty() && std::find(posixPaths.begin(), posixPaths.end(), path) == posixPaths.end())
            posixPaths.push_back(std::move(path));
    }

    std::vector<std::string> modules;
    modules.reserve(posixPaths.size());
    for (const std::string& path : posixPaths)
        modules.push_back(toWindowsPath(path));
    return modules;
}

std::optional<double> processorUsePercent(ProcessId id)
{
    std::ifstream statFile(procRoot() / std::to_string(id) / "stat");
    std::string stat;
    if (!std::getline(statFile, stat))
        return std::nullopt;
    // The command name in brackets may hold blanks and brackets itself; the
    // fields after it start at the last ")".
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> after(20);
    for (std::string& field : after) {
        if (!(fields >> field))
            return std::nullopt;
    }
    // Fields 14, 15 (user and system time) and 22 (start time), in clock
    // ticks; "after" starts at field 3.
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double busy = (std::strtod(after[11].c_str(), nullptr) + std::strtod(after[12].c_str(), nullptr)) / ticks;
    const double started = std::strtod(after[19].c_str(), nullptr) / ticks;

    std::ifstream uptimeFile(procRoot() / "uptime");
    double uptime = 0;
    if (!(uptimeFile >> uptime))
        return std::nullopt;
    const double alive = uptime - started;
    if (alive <= 0)
        return 0.0;
    return 100.0 * busy / alive;
}

}  // namespace platform
