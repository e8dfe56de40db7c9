#pragma once
// The Windows registry, kept in one SQLite database that every program of
// the product shares.
//
// The database is the file NORVANE_REGISTRY names, by default
// $XDG_CONFIG_HOME/norvane/registry.sqlite (~/.config when XDG_CONFIG_HOME
// is unset). NORVANE_REGISTRY_READONLY lists hives that this process may
// only read ("HKLM" or "HKLM;HKCU"): that is how a user without rights on
// HKEY_LOCAL_MACHINE sees the registry. Every call is one transaction, and
// another process may use the store at the same time.
//
// The calls keep their Windows meaning: key and value names are compared
// without regard to (ASCII) case and keep the case they were created with,
// values keep their type and their bytes exactly as set, HKEY_CLASSES_ROOT
// is HKEY_LOCAL_MACHINE\Software\Classes, and the result is a Windows error
// code (ERROR_FILE_NOT_FOUND when a key or value is missing).

#include "platform/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class HKEY : std::uint32_t {};

inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};
inline constexpr HKEY HKEY_USERS{0x80000003u};

// Value types.
enum : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// Access rights of an open key.
enum : std::uint32_t {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_CREATE_LINK = 0x0020,
    KEY_DELETE = 0x00010000,
    KEY_READ = 0x00020019,
    KEY_WRITE = 0x00020006,
    KEY_ALL_ACCESS = 0x000F003F,
};

// subKey is a path of key names separated by "\"; a trailing "\" is
// allowed, a leading one is ERROR_BAD_PATHNAME.
[[nodiscard]] std::int32_t RegOpenKeyExA(HKEY key, std::string_view subKey, std::uint32_t access, HKEY* result);
// Opens the key, creating it and any missing keys above it.
[[nodiscard]] std::int32_t RegCreateKeyExA(HKEY key, std::string_view subKey, std::uint32_t access, HKEY* result);
std::int32_t RegCloseKey(HKEY key);

// The empty value name is the key's default value. data null: only the
// type and the size are reported. *size is the buffer size on entry and the
// data size on return; ERROR_MORE_DATA when the buffer is too small.
[[nodiscard]] std::int32_t RegQueryValueExA(HKEY key, std::string_view valueName, std::uint32_t* type, void* data,
                                            std::uint32_t* size);
[[nodiscard]] std::int32_t RegSetValueExA(HKEY key, std::string_view valueName, std::uint32_t type, const void* data,
                                          std::uint32_t size);
[[nodiscard]] std::int32_t RegDeleteValueA(HKEY key, std::string_view valueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as on
// the NT family). The empty subKey deletes the open key itself.
[[nodiscard]] std::int32_t RegDeleteKeyA(HKEY key, std::string_view subKey);
// Deletes subKey with everything below it; the empty subKey deletes the
// values and subkeys of the open key and keeps the key.
[[nodiscard]] std::int32_t RegDeleteTreeA(HKEY key, std::string_view subKey);

// Subkeys are listed in case-insensitive name order, values in the order
// they were created; ERROR_NO_MORE_ITEMS past the last one.
[[nodiscard]] std::int32_t RegEnumKeyA(HKEY key, std::uint32_t index, std::string& name);
[[nodiscard]] std::int32_t RegEnumValueA(HKEY key, std::uint32_t index, std::string& name);

// Closes the process-wide store and every open key; the next call opens the
// store that the environment names then.
void closeRegistry();

// "HKLM\Software\x" or "HKEY_LOCAL_MACHINE\Software\x" (HKLM, HKCU, HKU,
// HKCR and their long names, in any case); nullopt for another hive.
struct RootedKey {
    HKEY root;
    std::string path;
};
std::optional<RootedKey> parseRootedKey(std::string_view text);
// "HKEY_LOCAL_MACHINE" and so on.
std::string_view hiveName(HKEY root);

// REGEDIT4 text: a key and everything below it, or every hive. A value of
// type REG_SZ that is plain text is written as a quoted text, and a quoted
// text is stored with its terminating zero, as the Windows editor does;
// every other value keeps its exact bytes.
[[nodiscard]] std::int32_t exportRegistry(HKEY root, std::string_view subKey, std::string& text);
[[nodiscard]] std::int32_t exportRegistry(std::string& text);

// Applies REGEDIT4 text in one transaction: on any error nothing changes.
struct RegistryImportError {
    int line = 0;  // 0: not tied to a line (the store failed)
    std::string message;
};
[[nodiscard]] std::optional<RegistryImportError> importRegistry(std::string_view text);

}  // namespace platform
