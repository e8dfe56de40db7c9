#pragma once
// Profile (INI) files, read and written the way the Windows profile calls
// do it.
//
// Sections and keys are found without regard to case after the blanks
// around them are removed; the first section of a name, and in it the first
// key of a name, win. Lines before the first section form the section "".
// The blanks around a value and one pair of matching quotes ("..." or
// '...') around it are removed; ";" starts no comment. Lines may end in
// CR LF or LF, and a UTF-8 byte-order mark is skipped.
//
// A file name without a folder ("win.ini") is a file in the Windows folder;
// any other name is a Windows path (platform/files).

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The text of key in section. The default, without its trailing spaces,
// when the file, the section or the key is missing, or the key's line has
// no "=". size counts the caller's buffer with its terminating zero: at
// most size - 1 bytes come back, never half a UTF-8 character.
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                     std::uint32_t size, std::string_view fileName);

// Sets key in section to value; a missing file, section or key is added.
// False when the file cannot be written (read-only, or its folder missing).
[[nodiscard]] bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                                              std::string_view fileName);

}  // namespace platform
