// Processes and their loaded program files, read from /proc.

#include "platform/files.h"
#include "platform/posix/program_name.h"
#include "platform/processes.h"
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

// The facts of a process are small; a maps file of a process with very
// many mappings runs to a few megabytes. Beyond these the file is no
// kernel's (a fake root) and is not read.
constexpr std::size_t kMaxMapsBytes = 64 << 20;
constexpr std::size_t kMaxStatBytes = 64 << 10;

// Whether a file of this name is the one the kernel means by it: a real
// name may end in " (deleted)" too.
bool namesFile(const std::string& path, dev_t device, ino_t inode)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

// A number of a maps line: the device's "major:minor" or the inode, in hex
// or decimal.
template <typename T>
std::optional<T> numberOf(std::string_view text, int base)
{
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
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
    std::string_view fields[5];
    for (std::string_view& field : fields) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            return {};
        const std::size_t end = std::min(line.find(' ', at), line.size());
        field = line.substr(at, end - at);
        at = end;
    }
    const std::string_view perms = fields[1];
    if (perms.size() < 3 || perms[2] != 'x')
        return {};
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos || line[at] != '/')
        return {};
    std::string path = unescapedMapPath(line.substr(at));
    if (!path.ends_with(kDeletedMark))
        return path;
    const std::string_view device = fields[3];
    const std::size_t colon = device.find(':');
    auto major = numberOf<unsigned>(device.substr(0, colon), 16);
    auto minor = colon == std::string_view::npos ? std::nullopt : numberOf<unsigned>(device.substr(colon + 1), 16);
    auto inode = numberOf<ino_t>(fields[4], 10);
    if (major && minor && inode && namesFile(path, makedev(*major, *minor), *inode))
        return path;
    return {};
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
        if (auto id = posix::processIdOf(it->path().filename().native()))
            ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<ProcessModules> processModules(ProcessId id, std::size_t maxModules)
{
    const fs::path folder = procRoot() / std::to_string(id);
    std::error_code ec;
    const fs::path exe = fs::read_symlink(folder / "exe", ec);
    if (ec)
        return std::nullopt;  // gone, a kernel thread, or another user's
    const RegularFileRead maps = readRegularFile(folder / "maps", kMaxMapsBytes);
    if (maps.failure)
        return std::nullopt;

    std::vector<std::string> posixPaths;
    ProcessModules modules;
    // The link opens the running image even when its file was deleted: a
    // program that deletes itself once started is still read.
    struct stat image {};
    if (::stat((folder / "exe").c_str(), &image) == 0 && maxModules > 0) {
        std::string path = exe.native();
        if (path.ends_with(kDeletedMark) && !namesFile(path, image.st_dev, image.st_ino)) {
            path.resize(path.size() - kDeletedMark.size());
            modules.deletedImage = toWindowsPath(folder / "exe");
        }
        posixPaths.push_back(std::move(path));
    }
    std::string_view lines = maps.bytes;
    while (posixPaths.size() < maxModules && !lines.empty()) {
        const std::size_t end = lines.find('\n');
        std::string path = executableMapping(lines.substr(0, end));
        lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
        if (!path.empty() && std::find(posixPaths.begin(), posixPaths.end(), path) == posixPaths.end())
            posixPaths.push_back(std::move(path));
    }

    modules.paths.reserve(posixPaths.size());
    for (const std::string& path : posixPaths)
        modules.paths.push_back(toWindowsPath(path));
    return modules;
}

std::optional<double> processorUsePercent(ProcessId id)
{
    const RegularFileRead statFile = readRegularFile(procRoot() / std::to_string(id) / "stat", kMaxStatBytes);
    if (statFile.failure)
        return std::nullopt;
    const std::string stat = statFile.bytes.substr(0, statFile.bytes.find('\n'));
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

    const RegularFileRead uptimeFile = readRegularFile(procRoot() / "uptime", kMaxStatBytes);
    std::istringstream uptimeText(uptimeFile.bytes);
    double uptime = 0;
    if (uptimeFile.failure || !(uptimeText >> uptime))
        return std::nullopt;
    const double alive = uptime - started;
    if (alive <= 0)
        return 0.0;
    return 100.0 * busy / alive;
}

std::optional<std::uint64_t> residentKilobytes(ProcessId id)
{
    // "statm": total and resident sizes in pages, then more.
    const RegularFileRead statm = readRegularFile(procRoot() / std::to_string(id) / "statm", kMaxStatBytes);
    if (statm.failure)
        return std::nullopt;
    const std::string_view text = statm.bytes;
    const std::size_t start = text.find(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    const std::size_t end = std::min(text.find_first_of(" \n", start + 1), text.size());
    auto pages = numberOf<std::uint64_t>(text.substr(start + 1, end - start - 1), 10);
    if (!pages)
        return std::nullopt;
    const auto pageBytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return (*pages * pageBytes + 512) / 1024;
}

}  // namespace platform
