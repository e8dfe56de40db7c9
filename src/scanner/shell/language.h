#pragma once
// Language files: INI files in the "lang" folder of the application folder.
// Section "001" holds the window texts by three-digit key (the table of
// language_keys.h); section "002", key "001", the prompt and section "003",
// key "001", the title of the message shown when the signature lists
// cannot be loaded. A missing file, section or key gives the empty text.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kWindowTextsSection = "001";
inline constexpr std::string_view kFatalPromptSection = "002";
inline constexpr std::string_view kFatalTitleSection = "003";
inline constexpr std::string_view kDefaultLanguageFile = "english.ini";

// value becomes defaultValue; then, when topKeyOrFile names an existing
// file and valueType is "s" (any case), the text of valueName in section
// subKeyOrSection of that file, read with a buffer of 255 bytes.
void fReadValue(std::string_view topKeyOrFile, std::string_view subKeyOrSection, std::string_view valueName,
                std::string_view valueType, std::string_view defaultValue, std::string& value);

// The setting "language", "english.ini" when blank, in lower case: the
// name the window keeps for its loaders.
std::string currentLanguageFile();
// The application folder, "\lang\" and the file name trimmed of spaces.
std::string languageFilePath(std::string_view fileName);
// The text of a key in a section of a language file, by its file name.
std::string languageText(std::string_view fileName, std::string_view section, std::string_view key);

// The flag panel: a name label and the file name that choosing it stores.
struct LanguageFlag {
    std::string_view name;
    std::string_view fileName;
};
inline constexpr std::array<LanguageFlag, 10> kLanguageFlags{{
    {"English", "english.ini"},
    {"Arabic", "arabic.ini"},
    {"Dutch", "Dutch.ini"},
    {"French", "France.ini"},
    {"Italian", "Italy.ini"},
    {"Polish", "Poland.ini"},
    {"Portuguese", "portugees.ini"},
    {"Russian", "Russia.ini"},
    {"Spanish", "spanish.ini"},
    {"Turkish", "Turkish.ini"},
}};

// The flag shown for a language file: the index of the file name that
// matches without regard to case, 0 for any other file.
std::size_t flagIndex(std::string_view fileName);

}  // namespace shell
