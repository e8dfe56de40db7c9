// POSIX names as Windows shows them, and back.

#include "platform/files.h"

namespace platform {

namespace {

// The characters a Windows name cannot hold; only these are mapped.
constexpr std::string_view kNotInWindowsNames = "\\:*?\"<>|";

// U+F000 plus an ASCII code, in UTF-8: EF, 80 or 81, then the low six bits.
constexpr unsigned char kLead = 0xEF;

bool mapsBack(unsigned char c)
{
    return kNotInWindowsNames.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// Names without any of these characters come back unchanged. Each such character becomes three
// bytes; e.g. ':' (0x3A) becomes EF 80 BA and '\\' (0x5C) becomes EF 81 9C.
std::string windowsNameOf(std::string_view posixName)
{
    if (posixName.find_first_of(kNotInWindowsNames) == std::string_view::npos)
        return std::string(posixName);
    std::string name;
    name.reserve(posixName.size() + 8);
    for (char c : posixName) {
        const auto code = static_cast<unsigned char>(c);
        if (!mapsBack(code)) {
            name += c;
            continue;
        }
        name += static_cast<char>(kLead);
        name += static_cast<char>(0x80 | (code >> 6));
        name += static_cast<char>(0x80 | (code & 0x3F));
    }
    return name;
}

std::string posixNameOf(std::string_view windowsName)
{
    std::string name;
    name.reserve(windowsName.size());
    for (std::size_t i = 0; i < windowsName.size(); ++i) {
        // Needs both following bytes to be present; a lead byte too near the end is copied as it
        // is.
        if (static_cast<unsigned char>(windowsName[i]) == kLead && i + 2 < windowsName.size()) {
            const auto second = static_cast<unsigned char>(windowsName[i + 1]);
            const auto third = static_cast<unsigned char>(windowsName[i + 2]);
            const unsigned code = ((second & 0x3Fu) << 6) | (third & 0x3Fu);
            // Only sequences that decode to one of the mapped characters are turned back, so other
            // text starting with the lead byte passes through unchanged.
            if ((second == 0x80 || second == 0x81) && (third & 0xC0) == 0x80
                && mapsBack(static_cast<unsigned char>(code))) {
                name += static_cast<char>(code);
                i += 2;
                continue;
            }
        }
        name += windowsName[i];
    }
    return name;
}

}  // namespace platform
