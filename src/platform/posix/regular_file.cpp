// Whole reads of regular files with a size limit.

#include "platform/regular_file.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/path_at.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string_view describeReadFailure(ReadFailure failure)
{
    switch (failure) {
    case ReadFailure::Missing:
        return "missing";
    case ReadFailure::NotRegular:
        return "not a regular file";
    case ReadFailure::TooLarge:
        return "too large";
    case ReadFailure::Unreadable:
        break;
    }
    return "cannot be read";
}

RegularFileRead readRegularFile(const std::filesystem::path& posix, std::size_t maxBytes)
{
    RegularFileRead result;
    // O_NONBLOCK: opening a pipe without a writer would wait for one.
    Descriptor file(openPath(posix, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        result.failure = errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing : ReadFailure::Unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        result.failure = ReadFailure::Unreadable;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.failure = ReadFailure::NotRegular;
        return result;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        result.failure = ReadFailure::TooLarge;
        return result;
    }
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    // One byte past the limit tells a file that grew, or whose size the
    // kernel did not say, from one that fits.
    char buffer[1 << 14];
    for (;;) {
        const std::size_t room = maxBytes + 1 - result.bytes.size();
        ssize_t n = ::read(file.get(), buffer, std::min(sizeof buffer, room));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.failure = ReadFailure::Unreadable;
            break;
        }
        if (n == 0)
            break;
        result.bytes.append(buffer, static_cast<std::size_t>(n));
        if (result.bytes.size() > maxBytes) {
            result.failure = ReadFailure::TooLarge;
            break;
        }
    }
    if (result.failure)
        result.bytes.clear();
    return result;
}

}  // namespace platform
