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

// Each failure gets a short phrase for messages; Unreadable, and any value outside the enum, falls
// through to "cannot be read".
std::string_view describeReadFailure(ReadFailure failure)
{
    switch (failure) {
    case ReadFailure::Missing:
        return "missing";
    case ReadFailure::Link:
        return "a link";
    case ReadFailure::NotRegular:
        return "not a regular file";
    case ReadFailure::TooLarge:
        return "too large";
    case ReadFailure::Unreadable:
        break;
    }
    return "cannot be read";
}

namespace {

// Names the kind of a non-regular file for the NotRegular message, from its mode bits; any type
// not tested here gets "not a plain file".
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

}  // namespace

// Opens once, then checks type and size on that same descriptor, so every check applies to the
// file actually read and not to whatever the path names later; on success bytes holds the whole
// file and failure is empty.
RegularFileRead readRegularFile(const std::filesystem::path& posix, std::size_t maxBytes, FinalLink links)
{
    RegularFileRead result;
    // O_NONBLOCK: opening a pipe without a writer would wait for one.
    const int noFollow = links == FinalLink::Refuse ? O_NOFOLLOW : 0;
    Descriptor file(openPath(posix, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow));
    if (file.get() < 0) {
        result.error = errno;
        // ENOTDIR means a folder on the way is not one, so it counts as Missing; ELOOP is a
        // refused link only when O_NOFOLLOW was asked, otherwise it is Unreadable.
        result.failure = result.error == ENOENT || result.error == ENOTDIR ? ReadFailure::Missing
            : result.error == ELOOP && noFollow                            ? ReadFailure::Link
                                                                           : ReadFailure::Unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        result.error = errno;
        result.failure = ReadFailure::Unreadable;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.failure = ReadFailure::NotRegular;
        result.kind = kindOf(st.st_mode);
        return result;
    }
    // A file already over the limit is refused before any read; with maxBytes 100 and st_size 150
    // nothing is read.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        result.failure = ReadFailure::TooLarge;
        return result;
    }
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    // One byte past the limit tells a file that grew, or whose size the
    // kernel did not say, from one that fits.
    char buffer[1 << 14];
    for (;;) {
        // With maxBytes 10 and nothing read yet, room is 11: if 11 bytes arrive, the size check
        // below sees 11 > 10 and reports TooLarge.
        const std::size_t room = maxBytes + 1 - result.bytes.size();
        ssize_t n = ::read(file.get(), buffer, std::min(sizeof buffer, room));
        // A read cut short by a signal is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = errno;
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
    // No partial contents are ever returned along with a failure.
    if (result.failure)
        result.bytes.clear();
    return result;
}

}  // namespace platform
