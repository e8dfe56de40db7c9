/*
 * Finds and copies the version resource of a PE image read through an ImageReader. readHeaders
 * takes the section table and the resource directory's RVA from the DOS, COFF and optional
 * headers. fileOffsetOf turns that RVA into a file offset, and readDirectory walks three levels
 * below it: type 16, name 1, then one language. findVersionResource returns where the data lies,
 * readVersionResource copies it, and versionBufferSize and fillVersionBuffer size and lay out the
 * buffer the version calls hand back. Every read passes through readBytes, so an out-of-range
 * field makes the result nullopt instead of reading past the image.
 */
#include "platform/posix/pe_resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::pe {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr std::uint32_t kVersionResourceName = 1;   // VS_VERSION_INFO, the name Windows looks up
// High bit of an entry's offset: set, the entry leads to another directory; clear, it leads to a
// 16-byte data entry.
constexpr std::uint32_t kSubdirectoryBit = 0x80000000;
constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kNtHeadersSize = 24;  // "PE\0\0" and the COFF header
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kDirectoryHeaderSize = 16;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kDataEntrySize = 16;
constexpr std::size_t kResourceDataDirectory = 2;

// PE fields are little-endian; the bytes are assembled by hand so the result does not depend on
// the host's byte order or alignment.
std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads that fail instead of reaching past the end of the image. Offsets are
// 64-bit, so sums of 32-bit fields cannot wrap.
std::optional<Bytes> readBytes(const ImageReader& image, std::uint64_t offset, std::uint64_t count)
{
    // Written as a subtraction so that offset + count cannot overflow; offset == size passes only
    // with count 0.
    if (offset > image.size || count > image.size - offset)
        return std::nullopt;
    Bytes out(count);
    // A zero count never reaches readAt and yields an empty vector.
    if (count > 0 && !image.readAt(offset, out))
        return std::nullopt;
    return out;
}

// Taken from a section header's bytes 12 (virtual address), 16 (raw data size) and 20 (raw data
// offset).
struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// Images are read as data files: an RVA lies in the section whose raw data
// covers it, at the same distance from the start of that raw data.
std::optional<std::uint64_t> fileOffsetOf(const std::vector<Section>& sections, std::uint32_t rva)
{
    // The first section whose raw range covers the RVA wins; an RVA lying only in a section's
    // uninitialised tail maps to nothing.
    for (const Section& s : sections) {
        if (rva >= s.virtualAddress && std::uint64_t{rva} < std::uint64_t{s.virtualAddress} + s.rawSize)
            return std::uint64_t{s.rawOffset} + (rva - s.virtualAddress);
    }
    return std::nullopt;
}

struct Headers {
    std::vector<Section> sections;
    std::uint32_t resourceRva = 0;
};

std::optional<Headers> readHeaders(const ImageReader& image)
{
    auto dos = readBytes(image, 0, kDosHeaderSize);
    if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z')
        return std::nullopt;
    // Offset 0x3C of the DOS header holds the file offset of the "PE\0\0" signature.
    std::uint64_t ntOffset = le32(dos->data() + 0x3C);

    auto nt = readBytes(image, ntOffset, kNtHeadersSize);
    if (!nt || std::memcmp(nt->data(), "PE\0\0", 4) != 0)
        return std::nullopt;
    // After the 4-byte signature, the COFF header has the section count at offset 6 and the
    // optional header's size at offset 20.
    std::uint16_t sectionCount = le16(nt->data() + 6);
    std::uint16_t optionalSize = le16(nt->data() + 20);

    std::uint64_t optionalOffset = ntOffset + kNtHeadersSize;
    auto optional = readBytes(image, optionalOffset, optionalSize);
    // The 2-byte magic must be present before it is read.
    if (!optional || optionalSize < 2)
        return std::nullopt;
    std::size_t directories = 0;  // where the data directories start
    switch (le16(optional->data())) {
    case 0x10B:
        directories = 96;
        break;  // PE32
    case 0x20B:
        directories = 112;
        break;  // PE32+
    default:
        return std::nullopt;
    }
    // Each data directory is 8 bytes (RVA, size), so entry 2 starts at 96 + 16 = 112 in PE32 and
    // 112 + 16 = 128 in PE32+.
    std::size_t resourceDirectory = directories + kResourceDataDirectory * 8;
    // The field just before the directories counts them; it must exceed 2 for entry 2 to exist,
    // and the entry must lie inside the optional header.
    if (optionalSize < resourceDirectory + 8 || le32(optional->data() + directories - 4) <= kResourceDataDirectory)
        return std::nullopt;

    Headers headers;
    headers.resourceRva = le32(optional->data() + resourceDirectory);
    if (headers.resourceRva == 0)
        return std::nullopt;

    // The section table follows the optional header directly; at most 65535 × 40 bytes are asked
    // for.
    auto table = readBytes(image, optionalOffset + optionalSize, sectionCount * kSectionHeaderSize);
    if (!table)
        return std::nullopt;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* s = table->data() + i * kSectionHeaderSize;
        headers.sections.push_back({le32(s + 12), le32(s + 16), le32(s + 20)});
    }
    return headers;
}

struct DirectoryEntry {
    std::uint32_t name = 0;
    std::uint32_t offset = 0;  // from the root; kSubdirectoryBit marks a directory
};

struct Directory {
    std::uint16_t namedCount = 0;  // named entries come first, then the ids
    std::vector<DirectoryEntry> entries;
};

// A directory table at `offset` from the root of the resource directory. Its
// two 16-bit counts bound it to 131070 entries, all inside the image.
std::optional<Directory> readDirectory(const ImageReader& image, std::uint64_t root, std::uint32_t offset)
{
    // Offsets are relative to the resource root; the subdirectory bit is masked off so entries can
    // be passed in as they were read.
    std::uint64_t at = root + (offset & ~kSubdirectoryBit);
    auto header = readBytes(image, at, kDirectoryHeaderSize);
    if (!header)
        return std::nullopt;
    Directory directory;
    directory.namedCount = le16(header->data() + 12);
    // Named entries are counted at byte 12 and id entries at byte 14; they are summed in 64 bits.
    std::uint64_t count = std::uint64_t{directory.namedCount} + le16(header->data() + 14);
    auto table = readBytes(image, at + kDirectoryHeaderSize, count * kDirectoryEntrySize);
    if (!table)
        return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = table->data() + i * kDirectoryEntrySize;
        directory.entries.push_back({le32(e), le32(e + 4)});
    }
    return directory;
}

// The subdirectory that the entry with a numeric id leads to.
std::optional<std::uint32_t> subdirectoryWithId(const Directory& directory, std::uint32_t id)
{
    // Starts after the named entries; an id entry keeps its id in the low 16 bits of the name
    // field.
    for (std::size_t i = directory.namedCount; i < directory.entries.size(); ++i) {
        const DirectoryEntry& e = directory.entries[i];
        if ((e.name & 0xFFFF) == id)
            return (e.offset & kSubdirectoryBit) ? std::optional(e.offset) : std::nullopt;
    }
    return std::nullopt;
}

// The language the loader takes when it is not asked for one: the neutral
// language, then English (United States), then the first listed.
std::optional<DirectoryEntry> preferredLanguage(const Directory& languages)
{
    constexpr std::uint32_t kNeutral = 0x0000;
    constexpr std::uint32_t kEnglishUnitedStates = 0x0409;
    // Each wanted language is looked for among all id entries before the next one is tried, so
    // neutral beats English (United States) wherever it is listed.
    for (std::uint32_t wanted : {kNeutral, kEnglishUnitedStates}) {
        for (std::size_t i = languages.namedCount; i < languages.entries.size(); ++i) {
            if (languages.entries[i].name == wanted)
                return languages.entries[i];
        }
    }
    if (languages.entries.empty())
        return std::nullopt;
    return languages.entries.front();
}

}  // namespace

std::optional<ResourceExtent> findVersionResource(const ImageReader& image)
{
    auto headers = readHeaders(image);
    if (!headers)
        return std::nullopt;
    auto root = fileOffsetOf(headers->sections, headers->resourceRva);
    if (!root)
        return std::nullopt;

    // Each level runs only if the one before it succeeded; any nullopt carries through to the
    // check below.
    auto types = readDirectory(image, *root, 0);
    auto nameOffset = types ? subdirectoryWithId(*types, kResourceTypeVersion) : std::nullopt;
    auto names = nameOffset ? readDirectory(image, *root, *nameOffset) : std::nullopt;
    auto languageOffset = names ? subdirectoryWithId(*names, kVersionResourceName) : std::nullopt;
    auto languages = languageOffset ? readDirectory(image, *root, *languageOffset) : std::nullopt;
    auto language = languages ? preferredLanguage(*languages) : std::nullopt;
    // The language level must end in a data entry, not in a further directory.
    if (!language || (language->offset & kSubdirectoryBit))
        return std::nullopt;

    auto dataEntry = readBytes(image, *root + language->offset, kDataEntrySize);
    if (!dataEntry)
        return std::nullopt;
    ResourceExtent extent;
    // A data entry holds the data's RVA at byte 0 and its size at byte 4; the RVA is mapped
    // through the sections like the root.
    extent.size = le32(dataEntry->data() + 4);
    auto offset = fileOffsetOf(headers->sections, le32(dataEntry->data()));
    // The size must lie between 1 and the limit, and the whole range must fit in the image;
    // checked here so readBytes is never asked to allocate more.
    if (!offset || extent.size == 0 || extent.size > kMaxVersionResourceSize || *offset > image.size
        || extent.size > image.size - *offset)
        return std::nullopt;
    extent.offset = *offset;
    return extent;
}

std::optional<std::string> readVersionResource(const ImageReader& image)
{
    auto extent = findVersionResource(image);
    auto bytes = extent ? readBytes(image, extent->offset, extent->size) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> readVersionResource(std::span<const std::uint8_t> image)
{
    // The copy stays inside the span because readBytes passes only ranges within image.size().
    return readVersionResource(ImageReader{image.size(), [image](std::uint64_t offset, std::span<std::uint8_t> out) {
                                               std::memcpy(out.data(), image.data() + offset, out.size());
                                               return true;
                                           }});
}

std::uint32_t versionBufferSize(std::uint32_t resourceSize)
{
    // For example a 1000-byte resource gives 2004; with sizes capped at 1 MiB the result cannot
    // wrap.
    return resourceSize * 2 + 4;
}

void fillVersionBuffer(std::string_view resource, std::span<std::uint8_t> buffer)
{
    std::size_t copied = std::min(resource.size(), buffer.size());
    std::copy_n(resource.begin(), copied, buffer.begin());
    // Bytes past the resource are zeroed, so a buffer larger than the resource never holds stale
    // data.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(), std::uint8_t{0});
    if (resource.size() < 2)
        return;
    // The first 16-bit field of the resource is the root block's length, where the signature goes.
    std::size_t rootLength = le16(reinterpret_cast<const std::uint8_t*>(resource.data()));
    // For example a root length of 92 in a 2004-byte buffer puts "FE2X" at bytes 92 to 95; a
    // buffer under 4 bytes gets none.
    if (buffer.size() >= 4 && rootLength <= buffer.size() - 4)
        std::memcpy(buffer.data() + rootLength, "FE2X", 4);
}

}  // namespace platform::pe
