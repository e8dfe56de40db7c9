// Ending processes by name, by id or by the file they run, read from /proc.
//
// A process is named by its program (posix/program_name.h). The process is
// held through a pidfd from the moment its name is checked until the signal
// is sent, so a process that ends and whose id
// is reused meanwhile is never the one signalled. Always the real /proc: a
// signal must go to the process whose name was read.

#include "platform/processes.h"

#include "platform/files.h"
#include "platform/posix/program_name.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

std::vector<pid_t> processIds()
{
    std::vector<pid_t> ids;
    DIR* folder = ::opendir("/proc");
    if (!folder)
        return ids;
    while (const dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        pid_t pid = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error == std::errc{} && end == name.data() + name.size() && pid > 0)
            ids.push_back(pid);
    }
    ::closedir(folder);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The executable name, or nullopt when the process cannot be read.
std::optional<std::string> executableName(pid_t pid)
{
    return posix::programNameOf(AT_FDCWD, "/proc/" + std::to_string(pid));
}

// Through syscall(): this C library's <sys/pidfd.h> declares its wrappers
// without C linkage.
int openPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool sendKill(int pidfd)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
}

bool mayEnd(pid_t pid)
{
    return pid > 1 && pid != ::getpid();
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// The file a process runs: its image (through the exe link, which reaches
// the file even when its name was taken away), or under Wine the file of
// the Windows program Wine was given.
std::optional<FileIdentity> programFileOf(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::optional<posix::ProgramPath> program = posix::programOf(AT_FDCWD, folder);
    if (!program)
        return std::nullopt;
    if (!program->windowsPath)
        return identityOf((folder + "/exe").c_str());
    const auto path = resolvePath(program->path);
    return path ? identityOf(path->c_str()) : std::nullopt;
}

// Sends SIGKILL to the process held by the pidfd, when it still bears the
// name (any name when `name` is empty).
bool killHeld(pid_t pid, std::string_view name)
{
    if (!mayEnd(pid))
        return false;
    int fd = openPidfd(pid);
    if (fd < 0)
        return false;
    bool ended = false;
    if (name.empty() || equalsIgnoringCase(executableName(pid).value_or(std::string{}), name))
        ended = sendKill(fd);
    ::close(fd);
    return ended;
}

pid_t firstNamed(std::string_view name)
{
    if (name.empty())
        return 0;
    for (pid_t pid : processIds()) {
        if (mayEnd(pid) && equalsIgnoringCase(executableName(pid).value_or(std::string{}), name))
            return pid;
    }
    return 0;
}

}  // namespace

int KillProcessesEndingWith(std::string_view name)
{
    if (name.empty())
        return 0;
    int ended = 0;
    for (pid_t pid : processIds()) {
        if (mayEnd(pid) && equalsIgnoringCase(executableName(pid).value_or(std::string{}), name) && killHeld(pid, name))
            ++ended;
    }
    return ended;
}

std::uint32_t FindProcessIdByModuleName(std::string_view name)
{
    // The first module of a process is its program.
    return static_cast<std::uint32_t>(firstNamed(name));
}

bool KillProcessNamed(std::string_view name)
{
    pid_t pid = firstNamed(name);
    return pid != 0 && killHeld(pid, name);
}

std::uint32_t FindProcessIdByName(std::string_view name)
{
    return static_cast<std::uint32_t>(firstNamed(name));
}

int KillProcessesRunningFile(std::string_view windowsPath)
{
    const auto path = resolvePath(windowsPath);
    struct stat file {};
    if (!path || ::lstat(path->c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return 0;
    const FileIdentity target{file.st_dev, file.st_ino};
    int ended = 0;
    for (pid_t pid : processIds()) {
        if (!mayEnd(pid))
            continue;
        // Held from before its program is read until the signal, so that the
        // process signalled is the one whose program was compared.
        const int fd = openPidfd(pid);
        if (fd < 0)
            continue;
        if (programFileOf(pid) == target && sendKill(fd))
            ++ended;
        ::close(fd);
    }
    return ended;
}

bool KillProcessId(std::uint32_t id)
{
    if (id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max()))
        return false;
    return killHeld(static_cast<pid_t>(id), {});
}

}  // namespace platform
