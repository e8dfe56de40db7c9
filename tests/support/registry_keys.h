#pragma once
// Whether a registry key exists in the test's store.

#include "platform/registry.h"

#include <string_view>

namespace testing_support {

inline bool keyExists(platform::HKEY root, std::string_view path)
{
    platform::HKEY key{};
    if (platform::RegOpenKeyExA(root, path, platform::KEY_READ, &key) != 0)
        return false;
    platform::RegCloseKey(key);
    return true;
}

}  // namespace testing_support
