#pragma once
// The repair of system settings at every start: a fixed list of registry
// items that malware commonly changes is put back to fixed values (open
// commands of program file types, the logon's shell and programs, the
// safe-mode shell, Explorer's options for hidden files and extensions) or
// removed (Explorer and system policies). Nothing is read first and nothing
// is reported; each item is independent, so an item the user may not
// change (HKEY_LOCAL_MACHINE without rights) is passed over and the next
// one runs.

#include "platform/registry.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace protection {

enum class RepairAction {
    SetText,       // REG_SZ, stored without a terminating zero; keys created as needed
    SetNumber,     // REG_DWORD; keys created as needed
    DeleteValue,   // a missing key or value is no error
    DeleteSubkey,  // as RegDeleteKey: a subkey with subkeys of its own stays
};

// One row of the repair: the action once per value name, left to right.
// For DeleteSubkey the names are subkeys of the key.
struct RepairRow {
    RepairAction action;
    platform::HKEY root;
    std::string_view key;
    std::vector<std::string_view> names;  // "" is the key's default value
    std::string_view text = {};           // SetText
    std::uint32_t number = 0;             // SetNumber
};

// The rows, in the order they run.
const std::vector<RepairRow>& repairTable();

void RepairSystemSettings();

}  // namespace protection
