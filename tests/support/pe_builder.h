#pragma once
// Small executable images for tests: a PE32 or PE32+ file with one code
// section and, when asked, a resource section holding a version resource.
//
//   std::string exe = buildPe(PeFormat::Pe32,
//                             buildVersionResource({{"ProductName", "Tool"}}));

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The StringFileInfo strings of a version resource, key and value, in the
// order the resource stores them (a key may repeat).
using VersionStrings = std::vector<std::pair<std::string, std::string>>;

// A version resource laid out the way a resource compiler writes it: the
// fixed file information (version numbers 0), one string table (language
// 0409, code page 04B0) with the strings, and the translation entry. Each
// byte of a key or value becomes one UTF-16 character.
std::string buildVersionResource(const VersionStrings& strings);

enum class PeFormat { Pe32, Pe32Plus };

// The bytes of an image file. With a resource, its resource section holds
// exactly that resource as type 16 (RT_VERSION), name 1, language 0409.
std::string buildPe(PeFormat format, const std::optional<std::string>& versionResource = std::nullopt);

// A version resource in one language (a LANGID: 0x409 English (United
// States), 0 neutral).
struct LanguageResource {
    std::uint16_t language;
    std::string resource;
};
// An image whose version resource exists in several languages, listed in
// the language directory in the order given.
std::string buildPe(PeFormat format, const std::vector<LanguageResource>& versionResources);

// Where buildPe puts things (file offsets), for tests that damage them.
struct PeLayout {
    std::size_t ntHeaders;  // "PE\0\0", then the COFF header
    std::size_t optionalHeader;
    std::size_t resourceDirectory;  // data directory 2: RVA, size
    std::size_t sectionTable;       // .text, then .rsrc
    std::size_t resourceRoot;       // the type level: one entry, 16
    std::size_t nameDirectory;      // one entry, 1
    std::size_t languageDirectory;  // one entry, 0409
    std::size_t dataEntry;          // RVA, size, code page, reserved
    std::size_t resourceData;
};
PeLayout peLayout(PeFormat format);

}  // namespace testing_support
