// Capped reads of plain files that never block.

#include "platform/regular_file.h"

#include "platform/files.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/path_at.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

RegularFileRead failed(RegularReadStatus status, std::string reason)
{
    return {status, {}, std::move(reason)};
}

}  // namespace

std::string byteSizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

RegularFileRead readRegularFile(std::string_view windowsPath, std::size_t maxBytes)
{
    auto path = resolvePath(windowsPath);
    if (!path)
        return failed(RegularReadStatus::Missing, "it does not exist");
    // O_NONBLOCK: opening a pipe does not wait for a writer; reads of a
    // plain file are the same with it.
    Descriptor file(openPath(*path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ELOOP)
            return failed(RegularReadStatus::Refused, "it is a link");
        if (error == ENOENT || error == ENOTDIR)
            return failed(RegularReadStatus::Missing, "it does not exist");
        return failed(RegularReadStatus::Unreadable, std::strerror(error));
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return failed(RegularReadStatus::Unreadable, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return failed(RegularReadStatus::Refused, "it is " + kindOf(st.st_mode));
    const std::string tooLarge = "it is larger than " + byteSizeText(maxBytes);
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return failed(RegularReadStatus::Refused, tooLarge);

    RegularFileRead read{RegularReadStatus::Read, {}, {}};
    read.content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(RegularReadStatus::Unreadable, std::strerror(errno));
        if (n == 0)
            return read;
        // The file may grow while it is read: the cap still holds.
        if (read.content.size() + static_cast<std::size_t>(n) > maxBytes)
            return failed(RegularReadStatus::Refused, tooLarge);
        read.content.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace platform
