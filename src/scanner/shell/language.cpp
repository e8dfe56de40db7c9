/*
 * Reads texts from the language INI files. fReadValue is the one path to the file: it starts from
 * the default and reads the INI only for the INI root and type "s". The language setting picks the
 * file, which is looked up under the application's "lang" folder. flagIndex maps a file name to an
 * entry of kLanguageFlags.
 */
#include "scanner/shell/language.h"

#include "platform/files.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_store.h"

namespace shell {

using platform::lowerCase;

namespace {

constexpr std::uint32_t kTextBufferSize = 255;

}  // namespace

void fReadValue(std::string_view topKeyOrFile, std::string_view subKeyOrSection, std::string_view valueName,
                std::string_view valueType, std::string_view defaultValue, std::string& value)
{
    value = defaultValue;
    // Any other root, or a type other than "s" in either case, leaves the default as the value.
    if (RootKeyFromName(topKeyOrFile) != kIniFileRoot || lowerCase(valueType) != "s")
        return;
    value = platform::GetPrivateProfileStringA(subKeyOrSection, valueName, defaultValue, kTextBufferSize, topKeyOrFile);
}

std::string currentLanguageFile()
{
    // Only a name that is all spaces is replaced. Any other name keeps its spaces here, and
    // languageFilePath trims them.
    std::string name = readSetting(Setting::Language);
    if (platform::trimSpaces(name).empty())
        name = kDefaultLanguageFile;
    return lowerCase(name);
}

std::string languageFilePath(std::string_view fileName)
{
    return platform::applicationFolder() + "\\lang\\" + std::string(platform::trimSpaces(fileName));
}

std::string languageText(std::string_view fileName, std::string_view section, std::string_view key)
{
    std::string text;
    // The default is "", so a missing file, section or key gives the empty text.
    fReadValue(languageFilePath(fileName), section, key, "s", "", text);
    return text;
}

std::size_t flagIndex(std::string_view fileName)
{
    std::string name = lowerCase(fileName);
    // Both sides are lowered: "FRANCE.INI" becomes "france.ini" and matches "France.ini" at index
    // 3.
    for (std::size_t i = 0; i < kLanguageFlags.size(); ++i) {
        if (lowerCase(kLanguageFlags[i].fileName) == name)
            return i;
    }
    // An unknown file gets index 0, the same flag as English.
    return 0;
}

}  // namespace shell
