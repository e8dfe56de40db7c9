#pragma once
// The version of the operating system, as GetVersionExA reports it.

#include <cstdint>

namespace platform {

enum : std::uint32_t {
    VER_PLATFORM_WIN32s = 0,
    VER_PLATFORM_WIN32_WINDOWS = 1,
    VER_PLATFORM_WIN32_NT = 2,
    // Not a Windows platform at all.
    VER_PLATFORM_OTHER = 0x100,
};

struct OsVersionInfo {
    std::uint32_t platformId = VER_PLATFORM_OTHER;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
};

OsVersionInfo GetVersionExA();

}  // namespace platform
