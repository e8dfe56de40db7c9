/*
 * Reads a whole file the user named, refusing a final link or anything but a regular file, and
 * turns each outcome into a status and a short reason.
 */
#include "platform/own_file.h"

#include "platform/files.h"
#include "platform/regular_file.h"

#include <cstring>

namespace platform {

// Uses the largest unit that divides the size exactly: 2097152 gives "2 MB", but 1536 gives "1536
// bytes" because 1536 % 1024 is 512.
std::string byteSizeText(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

OwnFileRead readOwnFile(std::string_view windowsPath, std::size_t maxBytes)
{
    auto path = resolvePath(windowsPath);
    if (!path)
        return {OwnReadStatus::Missing, {}, "it does not exist"};
    RegularFileRead read = readRegularFile(*path, maxBytes, FinalLink::Refuse);
    if (!read.failure)
        return {OwnReadStatus::Read, std::move(read.bytes), {}};
    switch (*read.failure) {
    case ReadFailure::Missing:
        return {OwnReadStatus::Missing, {}, "it does not exist"};
    case ReadFailure::Link:
        return {OwnReadStatus::Refused, {}, "it is a link"};
    case ReadFailure::NotRegular:
        return {OwnReadStatus::Refused, {}, "it is " + read.kind};
    case ReadFailure::TooLarge:
        return {OwnReadStatus::Refused, {}, "it is larger than " + byteSizeText(maxBytes)};
    case ReadFailure::Unreadable:
        break;
    }
    // Unreadable reports the text of the errno that readRegularFile saved.
    return {OwnReadStatus::Unreadable, {}, std::strerror(read.error)};
}

}  // namespace platform
