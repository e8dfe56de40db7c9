#pragma once
// Shortcut files as the tests build them: the shell link header, an ID
// list of a chosen size and a link info whose local base path lies where
// its offset says.

#include <cstdint>
#include <string>

namespace testing_support {

inline void putNumber(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t width)
{
    if (bytes.size() < at + width)
        bytes.resize(at + width, '\0');
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A shortcut whose local base path is `target`; the ID list holds
// idListSize bytes, and the base path starts basePathOffset bytes into the
// link info (28 in a real one, right after its header).
inline std::string shortcutBytes(const std::string& target, std::uint16_t idListSize = 20,
                                 std::uint32_t basePathOffset = 28)
{
    std::string bytes(76, '\0');
    putNumber(bytes, 0, 0x4C, 4);
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    bytes.replace(4, 16, reinterpret_cast<const char*>(clsid), 16);
    putNumber(bytes, 20, 0x3, 4);  // flags: ID list and link info present
    putNumber(bytes, 76, idListSize, 2);
    bytes.append(idListSize, 'I');
    const std::size_t linkInfo = bytes.size();
    putNumber(bytes, linkInfo + 4, 0x1C, 4);  // link info header size
    putNumber(bytes, linkInfo + 8, 0x1, 4);   // a volume and a local base path
    putNumber(bytes, linkInfo + 16, basePathOffset, 4);
    if (bytes.size() < linkInfo + basePathOffset)
        bytes.resize(linkInfo + basePathOffset, 'P');
    bytes.replace(linkInfo + basePathOffset, std::string::npos, target);
    bytes.push_back('\0');
    bytes.append("tail after the base path");
    putNumber(bytes, linkInfo, static_cast<std::uint32_t>(bytes.size() - linkInfo), 4);
    return bytes;
}

}  // namespace testing_support
