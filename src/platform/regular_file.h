#pragma once
// Reading a whole file that someone else may have put in place: only a
// regular file is read (a pipe would block the reader, a device such as
// /dev/zero never ends), the open never waits, and no more than a limit
// is read. For the small files the scans read whole: desktop entries and
// the facts the kernel gives about a process.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ReadFailure {
    Missing,     // nothing at the path
    Link,        // a link in the file's own place, where links are refused
    NotRegular,  // a folder, pipe, device or socket
    TooLarge,    // more bytes than the limit
    Unreadable,  // no right to read it, or a read failed
};

// What a reader says about a failure, for the scan's errors ("not a regular file").
std::string_view describeReadFailure(ReadFailure failure);

struct RegularFileRead {
    std::string bytes;                   // the whole content when there is no failure
    std::optional<ReadFailure> failure;  // why nothing was read
    std::string kind;                    // NotRegular: "a pipe", "a device", "a folder", "a socket"
    int error = 0;                       // Unreadable: the system's error number
};

// Whether a link in the file's own place is followed (the folders above
// it are walked as the path says either way).
enum class FinalLink { Follow, Refuse };

// Reads a whole regular file of at most maxBytes bytes. Files whose size
// the kernel does not know beforehand (/proc) are read up to the limit.
[[nodiscard]] RegularFileRead readRegularFile(const std::filesystem::path& posix, std::size_t maxBytes,
                                              FinalLink links = FinalLink::Follow);

}  // namespace platform
