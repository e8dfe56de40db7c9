/*
 * Wraps the platform's registry calls for the scanner, all with narrow text. Writes create the key
 * when missing and store REG_SZ; reads open the key for reading and writing, fall back to reading
 * alone, and copy the data through a fixed 1024-byte buffer. RootKeyFromName lets fDeleteValue
 * address either a hive or an ini file by name, and DeleteKeyTree removes a key with its subkeys.
 * Each function opens and closes its own key handle; nothing is kept between calls.
 */
#include "scanner/shell/settings_store.h"

#include "platform/files.h"
#include "platform/ini.h"
#include "platform/text.h"

#include <array>
#include <vector>

namespace shell {

using namespace platform;

namespace {

constexpr std::uint32_t kReadBufferSize = 1024;
// What fDeleteValue gives when the name is neither a hive nor a file that can be found.
constexpr std::int32_t kNoSuchRoot = 99;

}  // namespace

std::int32_t RegSetStringCode(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view text)
{
    HKEY key{};
    // A missing key is created here; when that fails its code is returned and no value is set.
    std::int32_t rc = RegCreateKeyExA(root, keyPath, KEY_READ | KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegSetValueExA(key, valueName, REG_SZ, text.data(), static_cast<std::uint32_t>(text.size()));
    // The key is closed before the set result is returned, whether it succeeded or not.
    RegCloseKey(key);
    return rc;
}

bool RegSetString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string_view text)
{
    return RegSetStringCode(root, keyPath, valueName, text) == ERROR_SUCCESS;
}

bool RegGetString(HKEY root, std::string_view keyPath, std::string_view valueName, std::string& text)
{
    HKEY key{};
    std::int32_t rc = RegOpenKeyExA(root, keyPath, KEY_READ | KEY_WRITE, &key);
    // Without the right to write there (HKEY_LOCAL_MACHINE for a plain
    // user) the settings can still be read.
    if (rc == ERROR_ACCESS_DENIED)
        rc = RegOpenKeyExA(root, keyPath, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        text.clear();
        return false;
    }
    // Data longer than the buffer makes the query fail, and text is then emptied.
    std::array<char, kReadBufferSize> buffer{};
    std::uint32_t size = kReadBufferSize;
    std::uint32_t type = REG_NONE;
    rc = RegQueryValueExA(key, valueName, &type, buffer.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        text.clear();
        return false;
    }
    // size now holds the number of bytes the query wrote.
    std::string_view data(buffer.data(), size);
    if (!data.empty() && data.back() == '\0')
        data.remove_suffix(1);
    // Any other type leaves text unchanged, yet the function still returns true.
    if (type == REG_SZ) {
        text = data;
    } else if (type == REG_DWORD) {
        std::uint32_t number = 0;
        // The first four bytes are read least significant first: bytes 2A 00 00 00 give 42.
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
        text = std::to_string(number);
    }
    return true;
}

HKEY RootKeyFromName(std::string_view name)
{
    // The hive names are compared without regard to case, so "hklm" works.
    std::string upper = upperCase(name);
    if (upper == "HKCU")
        return HKEY_CURRENT_USER;
    if (upper == "HKLM")
        return HKEY_LOCAL_MACHINE;
    if (upper == "HKU")
        return HKEY_USERS;
    if (upper == "HKCR")
        return HKEY_CLASSES_ROOT;
    // Splits at the last separator: "C:\app\x.ini" gives folder "C:\app" and mask "x.ini"; with no
    // separator the whole name is the mask.
    std::size_t slash = name.find_last_of("\\/");
    std::string_view folder = slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
    std::string_view mask = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // Only a file that the search actually finds is treated as an ini file.
    if (mask.empty() || listFolder(folder, mask).empty())
        return kNoRoot;
    return kIniFileRoot;
}

std::int32_t fDeleteValue(std::string_view topKeyOrFile, std::string_view subKeyOrSection, std::string_view valueName)
{
    HKEY root = RootKeyFromName(topKeyOrFile);
    if (root == kNoRoot)
        return kNoSuchRoot;
    if (root == kIniFileRoot)
        return WritePrivateProfileStringA(subKeyOrSection, valueName, "", topKeyOrFile) ? ERROR_SUCCESS
                                                                                        : ERROR_ACCESS_DENIED;
    HKEY key{};
    // Setting values is the only right the deletion needs.
    std::int32_t rc = RegOpenKeyExA(root, subKeyOrSection, KEY_SET_VALUE, &key);
    if (rc == ERROR_SUCCESS) {
        rc = RegDeleteValueA(key, valueName);
        RegCloseKey(key);
    }
    // Not found, whether for the key or the value, counts as success, so deleting something
    // already gone succeeds.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

bool DeleteKeyTree(std::string_view keyPath, HKEY root)
{
    // A key without subkeys goes at the first try.
    if (RegDeleteKeyA(root, keyPath) == ERROR_SUCCESS)
        return true;
    // The names are collected before any deletion, so removing subkeys cannot shift the indexes
    // being enumerated.
    std::vector<std::string> subkeys;
    HKEY key{};
    if (RegOpenKeyExA(root, keyPath, KEY_ENUMERATE_SUB_KEYS, &key) == ERROR_SUCCESS) {
        std::string name;
        for (std::uint32_t i = 0; RegEnumKeyA(key, i, name) == ERROR_SUCCESS; ++i)
            subkeys.push_back(name);
        RegCloseKey(key);
    }
    for (const std::string& subkey : subkeys)
        (void)DeleteKeyTree(std::string(keyPath) + '\\' + subkey, root);
    std::int32_t rc = RegDeleteKeyA(root, keyPath);
    // A key that is already gone counts as deleted.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace shell
