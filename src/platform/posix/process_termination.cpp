// Ending the processes that run a file, read from /proc.
//
// A process is held through a pidfd from before its program is read until
// the signal is sent, so a process that ends and whose id is reused
// meanwhile is never the one signalled. Always the real /proc: a signal
// must go to the process whose program was read.

#include "platform/processes.h"

#include "platform/files.h"
#include "platform/posix/program_name.h"
#include "platform/scanned_files.h"

#include <algorithm>
#include <charconv>
#include <csignal>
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

std::optional<FileIdentity> identityOf(const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// The file a process runs: its image (through the exe link, which reaches
// the file even when its name was taken away), or under Wine the file of
// the Windows program Wine was given. The link can be read only for a
// process wholly of this user, or by root.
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

int endProcessesRunning(const FileIdentity& target)
{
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

}  // namespace

int KillProcessesRunningFile(std::string_view windowsPath)
{
    const auto path = resolvePath(windowsPath);
    struct stat file {};
    if (!path || ::lstat(path->c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return 0;
    return endProcessesRunning(FileIdentity{file.st_dev, file.st_ino});
}

int KillProcessesRunningFile(const ScannedFile& file)
{
    const std::optional<FileIdentity> identity = file.identity();
    return identity ? endProcessesRunning(*identity) : 0;
}

}  // namespace platform
