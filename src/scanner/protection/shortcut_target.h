#pragma once
// The local base path of a shortcut (.lnk) file's target, as the drive
// guard reads it: the 16-bit size of the target's ID list at byte 76, the
// link info right after the list (at 78 plus that size), the 32-bit offset
// of the local base path at link info byte 16, and the NUL-ended text
// there. The header's flags are not consulted: the ID list and the link
// info are taken to be present, as a worm's shortcut has them.
//
// Shortcuts come from sticks anyone may have written: every offset is
// checked against the file's size, and a file shorter than its offsets
// claim gives the part that is there (possibly nothing).

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace protection {

// Why a shortcut gives no local base path.
enum class TargetGap {
    Unreadable,        // the file cannot be opened (missing, no rights, not a plain file)
    NoIdListSize,      // the file ends before byte 78
    NoBasePathOffset,  // the file ends inside the link info's first 20 bytes
    OffsetBeyondEnd,   // the base path would start at or past the end of the file
};

struct ShortcutTarget {
    // The file starts as a shell link does: header size 0x4C and the
    // shell link class identifier. The guard does not ask; a reader does.
    bool hasLinkHeader = false;
    std::string localBasePath;     // as stored, ANSI bytes; partial when cutShort
    std::optional<TargetGap> gap;  // set when there is no base path to read
    bool cutShort = false;         // the text ran into the end of the file or the length cap
};

// The longest base path read; real ones are at most 260 bytes.
inline constexpr std::size_t kMaxBasePathBytes = 65536;

// Reads up to out.size() bytes at offset; returns how many were read.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<char> out)>;

// The target of a shortcut of the given size whose bytes readAt gives.
ShortcutTarget readShortcut(std::uint64_t fileSize, const ReadAt& readAt);
// The same for bytes in memory.
ShortcutTarget readShortcut(std::string_view bytes);
// The same for a file, by Windows path; a file that cannot be opened is
// TargetGap::Unreadable.
ShortcutTarget readShortcutFile(std::string_view windowsPath);
// The same for a file the caller opened.
ShortcutTarget readShortcutFile(platform::ReadOnlyFile& file);

// The local base path of a shortcut file; empty when there is none.
std::string ReadShortcutTarget(std::string_view windowsPath);

// Whether a target names a program the guard treats as a worm's launcher
// (cmd.exe, shell32.dll, rundll32.exe, shell32.exe), in any letter case:
// Windows finds "CMD.EXE" as it finds "cmd.exe".
bool startsLauncher(std::string_view target);

}  // namespace protection
