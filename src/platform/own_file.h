#pragma once
// Reading a file of the program's own whole, with a cap: only a plain file
// is read. A pipe in its place would block the read, a device (a link to
// /dev/zero) would never end, and a huge file would take the memory, so
// each is refused with a reason the user can be shown. The open never
// waits, and a link in the file's own place is not followed: the program
// writes these files itself and never as links.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class OwnReadStatus {
    Read,
    Missing,     // no file of that name (or its folder is missing)
    Refused,     // a link, a pipe, a device or a folder; or larger than the cap
    Unreadable,  // a plain file that could not be read (no rights, I/O error)
};

struct OwnFileRead {
    OwnReadStatus status = OwnReadStatus::Missing;
    std::string content;  // the whole file, when Read
    std::string reason;   // why not, otherwise: "it is a pipe", "it is larger than 16 MB"
};

// The whole content of a plain file of at most maxBytes bytes.
[[nodiscard]] OwnFileRead readOwnFile(std::string_view windowsPath, std::size_t maxBytes);

// "16 MB", "256 KB", "100 bytes": a cap as a message states it.
std::string byteSizeText(std::size_t bytes);

}  // namespace platform
