/*
 * Extracts a NUL-terminated local base path from a shortcut file's bytes by following two stored
 * offsets, and reports in gap or cutShort where that chain broke. Every reader shares one parser
 * that sees the file only through a ReadAt callback, fed either from an in-memory string or from
 * an open file. A header match is recorded in hasLinkHeader but never stops parsing.
 * startsLauncher then tests a target path for launcher program names.
 */
#include "scanner/protection/shortcut_target.h"

#include "platform/files.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace protection {

namespace {

// The 2-byte size read at 76, added to the start at 78, gives the block whose field at 16 holds
// the base path offset.
constexpr std::uint64_t kIdListSizeAt = 76;
constexpr std::uint64_t kIdListAt = 78;
constexpr std::uint64_t kBasePathOffsetAt = 16;  // inside the link info
// Header size 0x4C, then the class identifier 00021401-0000-0000-C000-000000000046.
constexpr std::array<unsigned char, 20> kLinkHeader = {0x4C, 0x00, 0x00, 0x00, 0x01, 0x14, 0x02, 0x00, 0x00, 0x00,
                                                       0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::size_t kReadStep = 4096;

// A little-endian number of `width` bytes at offset, when all of them are in the file.
std::optional<std::uint32_t> numberAt(std::uint64_t fileSize, const ReadAt& readAt, std::uint64_t offset,
                                      std::size_t width)
{
    // Written as a subtraction so that offset plus width cannot overflow; e.g. offset 76 and width
    // 2 in a 77-byte file leaves 1 byte and fails.
    if (offset > fileSize || fileSize - offset < width)
        return std::nullopt;
    std::array<char, 4> bytes{};
    if (readAt(offset, std::span(bytes.data(), width)) != width)
        return std::nullopt;
    std::uint32_t value = 0;
    // The last byte goes in first, so bytes 34 12 give 0x1234.
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

ShortcutTarget readShortcut(std::uint64_t fileSize, const ReadAt& readAt)
{
    ShortcutTarget target;
    std::array<char, kLinkHeader.size()> header{};
    // A file shorter than the header keeps hasLinkHeader false and is still parsed.
    if (fileSize >= header.size() && readAt(0, header) == header.size())
        target.hasLinkHeader = std::memcmp(header.data(), kLinkHeader.data(), header.size()) == 0;

    const auto idListSize = numberAt(fileSize, readAt, kIdListSizeAt, 2);
    if (!idListSize) {
        target.gap = TargetGap::NoIdListSize;
        return target;
    }
    // Example: an ID list size of 20 puts the link info at 98 and reads the base path offset at
    // 114.
    const std::uint64_t linkInfo = kIdListAt + *idListSize;
    const auto basePathOffset = numberAt(fileSize, readAt, linkInfo + kBasePathOffsetAt, 4);
    if (!basePathOffset) {
        target.gap = TargetGap::NoBasePathOffset;
        return target;
    }
    // Both terms are at most 32 bits wide: the sum cannot overflow.
    std::uint64_t at = linkInfo + *basePathOffset;
    // An offset at or past the end leaves no byte to read.
    if (at >= fileSize) {
        target.gap = TargetGap::OffsetBeyondEnd;
        return target;
    }
    std::array<char, kReadStep> block{};
    while (true) {
        // Each step is bounded by both the file end and the room left under kMaxBasePathBytes, and
        // reads at most 4096 bytes.
        const std::uint64_t left =
            std::min<std::uint64_t>(fileSize - at, kMaxBasePathBytes - target.localBasePath.size());
        // No room left, at the file end or the cap, means no NUL was found: the path so far is
        // returned marked cutShort.
        if (left == 0) {
            target.cutShort = true;
            return target;
        }
        const std::size_t n = readAt(at, std::span(block.data(), std::min<std::uint64_t>(left, block.size())));
        if (n == 0) {
            target.cutShort = true;
            return target;
        }
        // Bytes up to the first NUL are kept; finding one ends the path without cutShort.
        const auto end = std::find(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), '\0');
        target.localBasePath.append(block.begin(), end);
        if (end != block.begin() + static_cast<std::ptrdiff_t>(n))
            return target;
        at += n;
    }
}

ShortcutTarget readShortcut(std::string_view bytes)
{
    return readShortcut(bytes.size(), [bytes](std::uint64_t offset, std::span<char> out) -> std::size_t {
        if (offset >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(out.size(), bytes.size() - offset);
        std::memcpy(out.data(), bytes.data() + offset, n);
        return n;
    });
}

ShortcutTarget readShortcutFile(std::string_view windowsPath)
{
    platform::ReadOnlyFile file(windowsPath);
    return readShortcutFile(file);
}

ShortcutTarget readShortcutFile(platform::ReadOnlyFile& file)
{
    if (!file.isOpen()) {
        ShortcutTarget unreadable;
        unreadable.gap = TargetGap::Unreadable;
        return unreadable;
    }
    // A negative size becomes 0, which ends the parse with NoIdListSize.
    const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(file.openedSize(), 0));
    return readShortcut(size, [&file](std::uint64_t offset, std::span<char> out) -> std::size_t {
        const std::int64_t n = file.readAt(offset, out.data(), out.size());
        // Errors and end of file both count as 0 bytes, which the parser treats as a short read.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    });
}

std::string ReadShortcutTarget(std::string_view windowsPath)
{
    return readShortcutFile(windowsPath).localBasePath;
}

bool startsLauncher(std::string_view target)
{
    // Matching is case-insensitive and by substring, so any target containing, for example,
    // RunDll32.exe counts.
    const std::string lower = platform::lowerCase(target);
    for (std::string_view program : {"cmd.exe", "shell32.dll", "rundll32.exe", "shell32.exe"})
        if (lower.find(program) != std::string::npos)
            return true;
    return false;
}

}  // namespace protection
