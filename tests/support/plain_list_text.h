#pragma once
// Plain list text of any length that is not one byte repeated, so that a
// misplaced chunk of a cipher shows.

#include <string>

namespace testing_support {

inline std::string plainOfLength(std::size_t length)
{
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>("0123456789abcdef\r\n"[i % 18]);
    return text;
}

}  // namespace testing_support
