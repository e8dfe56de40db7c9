/*
 * Assembles PE images byte by byte in a zero-filled string, so every field left unwritten stays
 * zero. buildPe writes the MZ signature and e_lfanew, the COFF and optional headers, the section
 * table, and a .text section holding one ret. It can add a .rsrc section whose tree has one type,
 * one name and one entry per language. buildVersionResource builds the version tree from
 * versionNode calls, each sizing itself after its parts are appended. peLayout supplies the header
 * offsets buildPe writes to, so tests that damage fields hit the same places.
 */
#include "support/pe_builder.h"

#include <cstdint>
#include <string_view>

namespace testing_support {
namespace {

// The headers stay below 0x200: the NT headers start at 0x80, and the section table ends before
// 0x200 in both formats.
constexpr std::size_t kNtHeaders = 0x80;
constexpr std::size_t kFileAlignment = 0x200;
constexpr std::size_t kSectionAlignment = 0x1000;
constexpr std::size_t kTextOffset = 0x200;
constexpr std::uint32_t kTextRva = 0x1000;
// Raw offsets are multiples of the file alignment (0x200) and RVAs multiples of the section
// alignment (0x1000).
constexpr std::size_t kResourceOffset = 0x400;
constexpr std::uint32_t kResourceRva = 0x2000;
// The resource directory as a resource compiler lays out a single resource:
// three one-entry levels, the data entry, then the data.
constexpr std::size_t kNameDirectory = 0x18;
// Offsets from the start of the section. The root directory is a 16-byte header plus one 8-byte
// entry (0x18 bytes), and so is the name directory (0x18 to 0x2F). The language directory is 0x30
// to 0x47, and the 16-byte data entry is 0x48 to 0x57.
constexpr std::size_t kLanguageDirectory = 0x30;
constexpr std::size_t kDataEntry = 0x48;
constexpr std::size_t kResourceData = 0x58;

// Writes little-endian in place into an existing string and drops higher bits: 0x12345 stores
// 0x45, 0x23.
void put16(std::string& s, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 2; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

void put32(std::string& s, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

void put64(std::string& s, std::size_t at, std::uint64_t v)
{
    // The low 32 bits come first, which keeps the little-endian order.
    put32(s, at, v);
    put32(s, at + 4, v >> 32);
}

std::size_t alignUp(std::size_t n, std::size_t alignment)
{
    // alignUp(0x1F5, 0x200) = 0x200; alignUp(0x200, 0x200) = 0x200; alignUp(0, n) = 0.
    return (n + alignment - 1) / alignment * alignment;
}

void padTo4(std::string& s)
{
    s.resize(alignUp(s.size(), 4), '\0');
}

// Zero-terminated UTF-16LE, one character per byte.
std::string wide(std::string_view text)
{
    // "Ab" becomes 41 00 62 00 00 00. A byte above 0x7F is kept as the low byte, giving a
    // character in 0x80 to 0xFF.
    std::string out;
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out.append(2, '\0');
}

// One node of the version tree: wLength, wValueLength, wType, the key, the
// value and the children, each of the last two starting on a 4-byte
// boundary. wLength leaves out the padding after the last part.
std::string versionNode(std::string_view key, std::uint16_t type, std::string_view value, std::uint16_t valueLength,
                        const std::vector<std::string>& children = {})
{
    // The three header words are written at the end, once the node's size is known.
    std::string node(6, '\0');
    node += wide(key);
    if (!value.empty()) {
        padTo4(node);
        node += value;
    }
    for (const std::string& child : children) {
        padTo4(node);
        node += child;
    }
    // The size is taken before any padding the parent adds after this node, and it is truncated to
    // 16 bits.
    put16(node, 0, node.size());
    // The caller gives the value length: in characters, terminator included, for text values
    // (value.size() + 1), and in bytes for binary ones (52 and 4).
    put16(node, 2, valueLength);
    put16(node, 4, type);
    return node;
}

std::string fixedFileInfo()
{
    std::string info(52, '\0');
    put32(info, 0, 0xFEEF04BD);   // signature
    put32(info, 4, 0x00010000);   // structure version
    put32(info, 24, 0x3F);        // flags mask
    put32(info, 32, 0x00040004);  // VOS_NT_WINDOWS32
    put32(info, 36, 1);           // VFT_APP
    return info;
}

}  // namespace

std::string buildVersionResource(const VersionStrings& strings)
{
    constexpr std::uint16_t binary = 0, text = 1;
    std::vector<std::string> entries;
    for (const auto& [key, value] : strings)
        entries.push_back(versionNode(key, text, wide(value), static_cast<std::uint16_t>(value.size() + 1)));
    std::string stringFileInfo =
        versionNode("StringFileInfo", text, {}, 0, {versionNode("040904b0", text, {}, 0, entries)});
    std::string varFileInfo =
        versionNode("VarFileInfo", text, {}, 0, {versionNode("Translation", binary, "\x09\x04\xB0\x04", 4)});
    return versionNode("VS_VERSION_INFO", binary, fixedFileInfo(), 52, {stringFileInfo, varFileInfo});
}

PeLayout peLayout(PeFormat format)
{
    const bool plus = format == PeFormat::Pe32Plus;
    const std::size_t optionalHeader = kNtHeaders + 24;
    // The optional header follows the 4-byte signature and 20-byte COFF header, at 0x98. Data
    // directory 2 is the third 8-byte entry after the fixed part. For PE32 that is 0x98 + 96 + 16
    // = 0x108, with the section table at 0x98 + 224 = 0x178. PE32+ adds 16 bytes of wider fields,
    // so those offsets become 0x118 and 0x188.
    return PeLayout{
        .ntHeaders = kNtHeaders,
        .optionalHeader = optionalHeader,
        .resourceDirectory = optionalHeader + (plus ? 112 : 96) + 2 * 8,
        .sectionTable = optionalHeader + (plus ? 240 : 224),
        .resourceRoot = kResourceOffset,
        .nameDirectory = kResourceOffset + kNameDirectory,
        .languageDirectory = kResourceOffset + kLanguageDirectory,
        .dataEntry = kResourceOffset + kDataEntry,
        .resourceData = kResourceOffset + kResourceData,
    };
}

std::string buildPe(PeFormat format, const std::optional<std::string>& versionResource)
{
    // No resource means an image with only the .text section.
    if (!versionResource)
        return buildPe(format, std::vector<LanguageResource>{});
    return buildPe(format, {{0x409, *versionResource}});
}

std::string buildPe(PeFormat format, const std::vector<LanguageResource>& versionResources)
{
    const bool plus = format == PeFormat::Pe32Plus;
    const PeLayout layout = peLayout(format);
    const bool hasResource = !versionResources.empty();
    // The language directory grows by one entry, and the data entries by
    // one, for each language past the first; the data follow, 4-aligned.
    const std::size_t extra = versionResources.empty() ? 0 : versionResources.size() - 1;
    // With two languages, extra is 1, the data entries start at 0x50 and end at 0x70, and the
    // first resource starts there.
    const std::size_t firstDataEntry = kDataEntry + 8 * extra;
    std::vector<std::size_t> dataAt;
    std::size_t resourceSize = firstDataEntry + 16 * versionResources.size();
    for (const LanguageResource& resource : versionResources) {
        resourceSize = alignUp(resourceSize, 4);
        dataAt.push_back(resourceSize);
        resourceSize += resource.resource.size();
    }
    // Without resources nothing of .rsrc is written, and the file ends at 0x400, right after
    // .text.
    if (!hasResource)
        resourceSize = 0;
    const std::size_t resourceRawSize = alignUp(resourceSize, kFileAlignment);
    // The size of image rounds this up: 0x1200 becomes 0x2000 without resources, and a 0x100-byte
    // resource section gives 0x2100, which becomes 0x3000.
    const std::size_t imageEnd = hasResource ? kResourceRva + resourceSize : kTextRva + kFileAlignment;

    std::string file(kResourceOffset + resourceRawSize, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    put32(file, 0x3C, kNtHeaders);

    file.replace(kNtHeaders, 4, "PE\0\0", 4);
    put16(file, kNtHeaders + 4, plus ? 0x8664 : 0x14C);  // machine
    put16(file, kNtHeaders + 6, hasResource ? 2 : 1);
    // The size of the optional header is derived from the layout, 224 or 240, so loaders find the
    // section table where it was written.
    put16(file, kNtHeaders + 20, layout.sectionTable - layout.optionalHeader);
    put16(file, kNtHeaders + 22, plus ? 0x22 : 0x102);  // executable; large-address-aware or 32-bit

    const std::size_t o = layout.optionalHeader;
    put16(file, o, plus ? 0x20B : 0x10B);
    put32(file, o + 4, kFileAlignment);  // size of code
    put32(file, o + 16, kTextRva);       // entry point
    put32(file, o + 20, kTextRva);       // base of code
    if (plus) {
        put64(file, o + 24, 0x140000000);
    } else {
        put32(file, o + 24, kResourceRva);  // base of data
        put32(file, o + 28, 0x400000);
    }
    put32(file, o + 32, kSectionAlignment);
    put32(file, o + 36, kFileAlignment);
    put16(file, o + 40, 6);  // operating system version
    put16(file, o + 48, 6);  // subsystem version
    put32(file, o + 56, alignUp(imageEnd, kSectionAlignment));
    put32(file, o + 60, kTextOffset);  // size of headers
    put16(file, o + 68, 2);            // Windows GUI
    const std::size_t sizes = o + 72;  // stack and heap, reserve and commit
    // i counts the four values: PE32 stores them in 4-byte fields, PE32+ in 8-byte ones.
    for (std::size_t i = 0; std::uint64_t value : {0x100000, 0x1000, 0x100000, 0x1000}) {
        if (plus)
            put64(file, sizes + 8 * i++, value);
        else
            put32(file, sizes + 4 * i++, value);
    }
    // The count field lies just before the 16 directories, 4 bytes ahead of directory 0.
    put32(file, layout.resourceDirectory - 2 * 8 - 4, 16);  // number of data directories
    if (hasResource) {
        put32(file, layout.resourceDirectory, kResourceRva);
        put32(file, layout.resourceDirectory + 4, resourceSize);
    }

    // Each section header is 40 bytes; the zero fill pads names shorter than 8 bytes.
    auto section = [&](std::size_t index, std::string_view name, std::size_t virtualSize, std::uint32_t rva,
                       std::size_t rawSize, std::size_t rawOffset, std::uint32_t characteristics) {
        const std::size_t at = layout.sectionTable + 40 * index;
        file.replace(at, name.size(), name);
        put32(file, at + 8, virtualSize);
        put32(file, at + 12, rva);
        put32(file, at + 16, rawSize);
        put32(file, at + 20, rawOffset);
        put32(file, at + 36, characteristics);
    };
    // The virtual size of 1 covers only the ret byte; the raw size fills the 0x200 block.
    section(0, ".text", 1, kTextRva, kFileAlignment, kTextOffset, 0x60000020);  // code, execute, read
    file[kTextOffset] = '\xC3';                                                 // ret
    if (!hasResource)
        return file;

    section(1, ".rsrc", resourceSize, kResourceRva, resourceRawSize, kResourceOffset, 0x40000040);  // data, read
    // Each directory has a 16-byte header whose numeric-entry count sits at +14, followed by the
    // entries at +16. The high bit of a target marks a subdirectory, and targets are offsets from
    // the section start.
    auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
        put16(file, at + 14, 1);  // one entry, with a numeric id
        put32(file, at + 16, id);
        put32(file, at + 20, target);
    };
    constexpr std::uint32_t subdirectory = 0x80000000;
    directory(layout.resourceRoot, 16, subdirectory | kNameDirectory);
    directory(layout.nameDirectory, 1, subdirectory | kLanguageDirectory);
    // The language level is filled per entry, since it may hold several.
    put16(file, layout.languageDirectory + 14, versionResources.size());
    for (std::size_t i = 0; i < versionResources.size(); ++i) {
        const std::size_t entry = firstDataEntry + 16 * i;
        put32(file, layout.languageDirectory + 16 + 8 * i, versionResources[i].language);
        put32(file, layout.languageDirectory + 20 + 8 * i, entry);
        // A data entry gives the data's RVA, not its file offset, plus its size; code page and
        // reserved stay zero.
        put32(file, kResourceOffset + entry, kResourceRva + dataAt[i]);
        put32(file, kResourceOffset + entry + 4, versionResources[i].resource.size());
        // The file was sized for all the data, so this overwrites in place and never grows the
        // string.
        file.replace(kResourceOffset + dataAt[i], versionResources[i].resource.size(), versionResources[i].resource);
    }
    return file;
}

}  // namespace testing_support
