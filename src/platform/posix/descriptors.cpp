/*
 * File descriptors, a per-thread record of the last file error, and the steps that replace a file
 * whole. createSibling makes an exclusive new file beside the target, and writeAll fills it.
 * replaceWhole syncs that file and renames it over the target. syncFolder then makes the rename
 * durable, and siblingWriter reads the writer's pid back from such a sibling's name.
 */
#include "platform/posix/descriptors.h"

#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

bool Descriptor::close()
{
    int fd = fd_;
    // fd_ is cleared before closing, so a second close or the destructor never closes a number
    // that may have been reused.
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

namespace {

// Kept per thread, so each thread's lastFileErrorText reports its own failure.
thread_local int lastFileError = 0;

}  // namespace

void noteFileError(int error)
{
    lastFileError = error;
}

void noteFileError()
{
    lastFileError = errno;
}

std::string lastFileErrorText()
{
    // 0 means nothing has been noted, which gives empty text.
    return lastFileError == 0 ? std::string() : std::string(std::strerror(lastFileError));
}

bool writeAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing is a full disk.
            n < 0 ? noteFileError() : noteFileError(ENOSPC);
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<pid_t> siblingWriter(std::string_view name, std::string_view targetName)
{
    // ".NAME.PID.N" and the suffix.
    const std::string prefix = "." + std::string(targetName) + ".";
    // For target "list", the name ".list.4242.7.new" has the middle "4242.7", the counter "7" and
    // the pid 4242.
    if (!name.starts_with(prefix) || !name.ends_with(kSiblingSuffix))
        return std::nullopt;
    std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kSiblingSuffix.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string_view counter = middle.substr(dot + 1);
    if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    pid_t pid = 0;
    auto [end, error] = std::from_chars(middle.data(), middle.data() + dot, pid);
    // The pid must fill everything before the dot and be positive, so "0.3" and "-5.3" are
    // rejected.
    if (error != std::errc() || end != middle.data() + dot || pid <= 0)
        return std::nullopt;
    return pid;
}

int createSibling(const fs::path& target, unsigned mode, fs::path& sibling)
{
    // A name of its own; a leftover of a killed process only costs a retry.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        sibling = target.parent_path()
            / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++)
               + ".new");
        // O_EXCL refuses an existing name; a collision moves on to the next counter, and any other
        // error returns -1 with errno set. After 100 collisions the result is -1 as well.
        int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int replaceWhole(const fs::path& target, std::string_view content, unsigned mode)
{
    fs::path sibling;
    Descriptor fd(createSibling(target, mode, sibling));
    if (fd.get() < 0)
        return errno;
    int error = 0;
    // A zero-byte write notes ENOSPC but may leave errno at 0; EIO stands in then, so a failure is
    // never reported as 0.
    if (!writeAll(fd.get(), content) || ::fsync(fd.get()) != 0)
        error = errno != 0 ? errno : EIO;
    if (!fd.close() && error == 0)
        error = errno != 0 ? errno : EIO;
    // The rename happens only after the bytes are synced, so the target holds either the old
    // content or the new content whole.
    if (error == 0 && ::rename(sibling.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(sibling.c_str());
    return error;
}

bool syncFolder(const fs::path& folder)
{
    // The folder is opened and fsynced after the rename so that the new directory entry itself
    // reaches the disk.
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

}  // namespace platform
