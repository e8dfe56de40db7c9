// Program files of processes by identity, and ending a seen process, from
// /proc.

#include "platform/program_files.h"

#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <functional>
#include <limits>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::size_t kMaxStatFileBytes = 64 << 10;
constexpr std::size_t kMaxCommandLineBytes = 64 << 10;
constexpr std::size_t kMaxEnvironmentBytes = 1 << 20;

FileKey keyOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_ctim.tv_sec),
            static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

std::optional<FileKey> regularFileKey(const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return keyOf(st);
}

// Field 22 of a stat line. The command name in brackets may hold blanks
// and brackets itself; the fields after it start at the last ")".
std::optional<std::uint64_t> startTimeOfStatLine(std::string_view stat)
{
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::size_t at = close + 1;
    // The field after ")" is field 3; field 22 is the twentieth after it.
    for (int field = 3; field <= 22; ++field) {
        at = stat.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        const std::size_t end = std::min(stat.find_first_of(" \n", at), stat.size());
        if (field == 22) {
            std::uint64_t ticks = 0;
            auto [next, error] = std::from_chars(stat.data() + at, stat.data() + end, ticks);
            if (error != std::errc{} || next != stat.data() + end)
                return std::nullopt;
            return ticks;
        }
        at = end;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> startTimeUnder(const fs::path& root, ProcessId id)
{
    const RegularFileRead stat = readRegularFile(root / std::to_string(id) / "stat", kMaxStatFileBytes);
    if (stat.failure)
        return std::nullopt;
    return startTimeOfStatLine(stat.bytes);
}

// The NUL-ended words of a /proc file.
std::vector<std::string> wordsOf(std::string_view bytes)
{
    std::vector<std::string> words;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\0'), bytes.size());
        words.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return words;
}

// The real user id of a process (the first "Uid:" field of its status).
std::optional<uid_t> ownerOf(pid_t pid)
{
    const RegularFileRead status = readRegularFile("/proc/" + std::to_string(pid) + "/status", kMaxStatFileBytes);
    if (status.failure)
        return std::nullopt;
    const std::size_t at = status.bytes.find("\nUid:");
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = status.bytes.find_first_not_of(" \t", at + 5);
    if (start == std::string::npos)
        return std::nullopt;
    const std::size_t end = std::min(status.bytes.find_first_of(" \t\n", start), status.bytes.size());
    uid_t uid = 0;
    auto [next, error] = std::from_chars(status.bytes.data() + start, status.bytes.data() + end, uid);
    if (error != std::errc{} || next != status.bytes.data() + end)
        return std::nullopt;
    return uid;
}

class PidDescriptor {
public:
    explicit PidDescriptor(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~PidDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PidDescriptor(const PidDescriptor&) = delete;
    PidDescriptor& operator=(const PidDescriptor&) = delete;

    bool held() const { return fd_ >= 0; }
    bool kill() const { return ::syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0) == 0; }

private:
    int fd_;
};

}  // namespace

std::size_t FileKeyHash::operator()(const FileKey& key) const noexcept
{
    std::size_t hash = std::hash<std::uint64_t>{}(key.inode);
    for (std::uint64_t part : {key.device, key.size, static_cast<std::uint64_t>(key.changedSeconds),
                               static_cast<std::uint64_t>(key.changedNanoseconds)})
        hash = hash * 1099511628211u ^ std::hash<std::uint64_t>{}(part);
    return hash;
}

std::optional<FileKey> fileKeyOf(const std::string& posixPath)
{
    return regularFileKey(posixPath.c_str());
}

std::optional<FileKey> programKeyOf(ProcessId id)
{
    return regularFileKey((procRoot() / std::to_string(id) / "exe").c_str());
}

std::optional<std::uint64_t> processStartTime(ProcessId id)
{
    return startTimeUnder(procRoot(), id);
}

std::vector<std::string> processArguments(ProcessId id)
{
    const RegularFileRead line = readRegularFile(procRoot() / std::to_string(id) / "cmdline", kMaxCommandLineBytes);
    if (line.failure)
        return {};
    return wordsOf(line.bytes);
}

std::optional<std::string> processEnvironmentValue(ProcessId id, std::string_view name)
{
    const RegularFileRead environment =
        readRegularFile(procRoot() / std::to_string(id) / "environ", kMaxEnvironmentBytes);
    if (environment.failure)
        return std::nullopt;
    for (const std::string& word : wordsOf(environment.bytes)) {
        if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=')
            return word.substr(name.size() + 1);
    }
    return std::nullopt;
}

std::string pathSeenByProcess(ProcessId id, std::string_view posixPath)
{
    if (posixPath.starts_with('/'))
        return std::string(posixPath);
    return (procRoot() / std::to_string(id) / "cwd").native() + "/" + std::string(posixPath);
}

std::optional<OpenedFile> OpenedFile::open(const std::string& posixPath, const FileKey& expected)
{
    // Never blocks on a FIFO planted in the file's place, and never gives a
    // terminal to this process.
    const int fd = ::open(posixPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    OpenedFile file(fd);
    struct stat st {};
    // The same file by device and inode: a mode change or a rename between
    // the look and the open does not make it another file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || keyOf(st).device != expected.device
        || keyOf(st).inode != expected.inode)
        return std::nullopt;
    return file;
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept : fd_(other.fd_)
{
    other.fd_ = -1;
}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

OpenedFile::~OpenedFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

long long OpenedFile::readAt(std::uint64_t offset, char* buffer, std::size_t size) const
{
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return -1;
    }
}

EndResult endSeenProcess(ProcessId id, std::uint64_t startTime, const FileKey& program)
{
    if (id > static_cast<ProcessId>(std::numeric_limits<pid_t>::max()))
        return EndResult::NotTheSame;
    const auto pid = static_cast<pid_t>(id);
    if (pid <= 1 || pid == ::getpid())
        return EndResult::NotPermitted;
    const PidDescriptor process(pid);
    if (!process.held())
        return errno == ESRCH ? EndResult::Gone : EndResult::NotPermitted;
    // Checked while the descriptor holds the process: the id cannot pass to
    // another process until the signal is sent.
    // The same file is the same device and inode: its change time moves
    // when it is renamed, linked, deleted or its mode changed, none of
    // which makes it another program.
    const std::optional<FileKey> running = regularFileKey(("/proc/" + std::to_string(pid) + "/exe").c_str());
    if (startTimeUnder("/proc", id) != startTime || !running || running->device != program.device
        || running->inode != program.inode)
        return EndResult::NotTheSame;
    const uid_t self = ::geteuid();
    if (self != 0 && ownerOf(pid) != self)
        return EndResult::NotPermitted;
    if (process.kill())
        return EndResult::Ended;
    return errno == ESRCH ? EndResult::Gone : EndResult::NotPermitted;
}

}  // namespace platform
