/*
 * Reads, writes and deletes registry values as text through the platform's registry calls. Each
 * method opens or creates the key for one call and closes it before returning. trimmedKeyPath and
 * registryValueName normalize the key path and value name the same way for all three methods.
 */
#include "nvlive/registry_settings.h"

#include <vector>

namespace nvlive {

namespace {

std::string_view trimmedKeyPath(std::string_view path)
{
    // Only one backslash is cut from each end, so kSettingsKey becomes
    // "Software\liveupdate\Settings".
    if (path.starts_with('\\'))
        path.remove_prefix(1);
    if (path.ends_with('\\'))
        path.remove_suffix(1);
    return path;
}

// The store takes a default-constructed name for a missing one: the
// unnamed value is the empty text.
std::string_view registryValueName(std::string_view name)
{
    return name == "*" ? std::string_view("") : name;
}

}  // namespace

std::string RegistrySettings::read(platform::HKEY root, std::string_view keyPath, std::string_view valueName,
                                   std::string_view defaultText) const
{
    platform::HKEY key{};
    std::int32_t opened = platform::RegOpenKeyExA(root, trimmedKeyPath(keyPath), platform::KEY_ALL_ACCESS, &key);
    if (opened == platform::ERROR_ACCESS_DENIED)
        opened = platform::RegOpenKeyExA(root, trimmedKeyPath(keyPath), platform::KEY_READ, &key);
    if (opened != platform::ERROR_SUCCESS)
        return std::string(defaultText);

    std::string result(defaultText);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // The first query asks only for the size; a value of size 0 leaves the default in place.
    if (platform::RegQueryValueExA(key, registryValueName(valueName), &type, nullptr, &size) == platform::ERROR_SUCCESS
        && size > 0) {
        std::vector<char> buffer(size);
        if (platform::RegQueryValueExA(key, registryValueName(valueName), &type, buffer.data(), &size)
            == platform::ERROR_SUCCESS) {
            // size is taken again from the second query, and one trailing zero byte of a string
            // value is dropped so it does not end up in the text.
            result.assign(buffer.data(), size);
            if (!result.empty() && result.back() == '\0')
                result.pop_back();
        }
    }
    platform::RegCloseKey(key);
    return result;
}

bool RegistrySettings::REGSaveSetting(platform::HKEY root, std::string_view keyPath, std::string_view valueName,
                                      std::string_view text) const
{
    platform::HKEY key{};
    if (platform::RegCreateKeyExA(root, trimmedKeyPath(keyPath), platform::KEY_ALL_ACCESS, &key)
        != platform::ERROR_SUCCESS)
        return false;
    std::string data(text);
    const bool written = platform::RegSetValueExA(key, registryValueName(valueName), platform::REG_SZ, data.c_str(),
                                                  static_cast<std::uint32_t>(data.size() + 1))
        == platform::ERROR_SUCCESS;
    platform::RegCloseKey(key);
    return written;
}

bool RegistrySettings::REGDeleteSetting(platform::HKEY root, std::string_view keyPath, std::string_view valueName) const
{
    platform::HKEY key{};
    if (platform::RegOpenKeyExA(root, trimmedKeyPath(keyPath), platform::KEY_ALL_ACCESS, &key)
        != platform::ERROR_SUCCESS)
        return false;
    // "*" names the unnamed value here too, while an empty name removes the opened key itself.
    const std::int32_t result = valueName.empty() ? platform::RegDeleteKeyA(key, {})
                                                  : platform::RegDeleteValueA(key, registryValueName(valueName));
    platform::RegCloseKey(key);
    return result == platform::ERROR_SUCCESS;
}

}  // namespace nvlive
