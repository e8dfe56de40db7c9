#pragma once
// The lower-case digest text of some content, as the lists hold it.

#include "platform/crypto.h"

#include <string>
#include <string_view>

namespace testing_support {

inline std::string hexDigest(std::string_view content)
{
    std::string text;
    for (unsigned char byte : platform::md5(content)) {
        text += "0123456789abcdef"[byte >> 4];
        text += "0123456789abcdef"[byte & 15];
    }
    return text;
}

// Distinct digests, one a line as a list holds them: those of stem + "0",
// stem + "1" and so on.
inline std::string digestLines(const std::string& stem, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += hexDigest(stem + std::to_string(i)) + "\r\n";
    return text;
}

}  // namespace testing_support
