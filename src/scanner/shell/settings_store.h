#pragma once
// The registry helpers of the scanner: text values in, text values out,
// hive names as text, and the deletion of values and whole key trees.

#include "platform/registry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

using platform::HKEY;

// What RootKeyFromName gives besides the four roots.
inline constexpr HKEY kNoRoot{0};
inline constexpr HKEY kIniFileRoot{1};

// Creates the key when missing and sets the value (the empty name is the
// default value) to REG_SZ with the text's bytes, without a terminating
// zero. True when both steps succeeded.
bool RegSetString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view text);
// The same, giving the error code of the step that failed (ERROR_SUCCESS
// when both succeeded), for callers that say why.
std::int32_t RegSetStringCode(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view text);

// Reads a value of up to 1024 bytes. REG_SZ gives its text (one final zero
// dropped), REG_DWORD its number as decimal text, any other type leaves
// text as it was. False, with text emptied, when the key or the value is
// missing or the data is longer than 1024 bytes.
bool RegGetString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string& text);

// "HKCU", "HKLM", "HKU", "HKCR" in any case; any other name is a file name
// (masks allowed): kIniFileRoot when the file search finds it, else kNoRoot.
HKEY RootKeyFromName(std::string_view name);

// Deletes a value; 0 also when the key or the value does not exist, the
// Windows error code for another failure, 99 for a name that is neither a
// hive nor a file. For a file, the key is set to the empty text
// (ERROR_ACCESS_DENIED when the file cannot be written).
[[nodiscard]] std::int32_t fDeleteValue(std::string_view topKeyOrFile, std::string_view subKeyOrSection,
                                        std::string_view valueName);

// Deletes a key with all its subkeys: a key that cannot be deleted as it
// is has its subkeys deleted first. Failures along the way are passed over;
// the result says whether the key is gone at the end.
[[nodiscard]] bool DeleteKeyTree(std::string_view keyPath, HKEY root);

}  // namespace shell
