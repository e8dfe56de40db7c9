#pragma once
#ifndef NORVANE_PLATFORM_INTERNAL
#error "platform/posix headers are private to the platform library and its own tests"
#endif
// The process-wide side of the registry calls: the open store, the hives
// this process may only read, and the table of open keys.

#include "platform/posix/registry_store.h"
#include "platform/registry.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>

namespace platform::registry_store {

// A key as a handle or a lookup sees it.
struct KeyRef {
    KeyId id = 0;
    Hive hive = Hive::LocalMachine;
    std::uint32_t access = 0;
};

// Holds the registry's lock for the length of one call.
class Session {
public:
    Session();

    // Opens the store on first use; throws StoreError.
    Store& store();
    bool readOnly(Hive hive);

    // Finds the key subKey names below a handle, creating missing keys when
    // create is set. The result carries the handle's hive and access.
    std::int32_t locate(HKEY key, std::string_view subKey, bool create, KeyRef& result);
    HKEY open(const KeyRef& key);
    bool close(HKEY key);

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

// Forgets the store and every open key.
void resetSession();

// The limits of Windows: the names a key or value may have, and how deep
// keys may lie below their hive. Every name the store takes can be written
// as REGEDIT4 text and read back.
constexpr std::size_t kMaxKeyDepth = 512;
bool isAllowedKeyName(std::string_view name);
bool isAllowedValueName(std::string_view name);

// The Windows error code of a failure that left a registry call: a busy
// or damaged store, a store this process may not write, or one that
// cannot be read or written at all.
std::int32_t errorCodeOf(const std::exception& failure);

}  // namespace platform::registry_store
