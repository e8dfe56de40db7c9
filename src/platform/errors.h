#pragma once
// Windows error codes as the platform calls return them.

#include <cstdint>
#include <string_view>

namespace platform {

enum : std::int32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BAD_PATHNAME = 161,
    // Another process holds the registry's database for writing.
    ERROR_BUSY = 170,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_KEY_DELETED = 1018,
    // A key or value name the registry does not take: too long, holding a
    // line break or a zero, or a key path deeper than the registry goes.
    ERROR_BADKEY = 1010,
    // The registry's database is damaged.
    ERROR_REGISTRY_CORRUPT = 1015,
    // The registry's database could not be read or written.
    ERROR_REGISTRY_IO_FAILED = 1016,
};

// A short English description, for messages of the tools.
std::string_view errorText(std::int32_t code);

}  // namespace platform
