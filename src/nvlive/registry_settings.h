#pragma once
// The registry helper of LiveUpdate: every setting of the program is read
// and written through it, as text values of one key. Reads never fail: a
// missing key or value, an empty value or any error yields the default.

#include "platform/registry.h"

#include <string>
#include <string_view>

namespace nvlive {

// CRegister: reads and writes registry values as text.
class RegistrySettings {
public:
    // REGGetSetting: the value as text; defaultText when it cannot be read.
    // keyPath may carry one leading and one trailing "\"; the value name "*"
    // is the key's default (unnamed) value. The value is read as text
    // whatever its type.
    std::string read(platform::HKEY root, std::string_view keyPath, std::string_view valueName,
                     std::string_view defaultText) const;
    // Writes a REG_SZ value (with its terminating zero), creating the key.
    [[nodiscard]] bool REGSaveSetting(platform::HKEY root, std::string_view keyPath, std::string_view valueName,
                                      std::string_view text) const;
    // With an empty value name the key itself goes (it must have no subkeys).
    [[nodiscard]] bool REGDeleteSetting(platform::HKEY root, std::string_view keyPath,
                                        std::string_view valueName) const;
};

}  // namespace nvlive
