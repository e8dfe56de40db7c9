#pragma once
// Reproducible file contents of any size, every byte value included.

#include <random>
#include <string>

namespace testing_support {

inline std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

}  // namespace testing_support
