/*
 * Checks the delivered language files and the functions that choose and read them. Every key's
 * text is read from english.ini and from each flag's file, and each translated text must be
 * present, within 254 bytes and mostly unlike English. Other tests cover the key table, how
 * captions are joined, flag indices, the current file taken from the stored Language setting, and
 * the reading of texts and values. Tests that touch the store or the disk first set up a temporary
 * registry, a drive C or an environment variable, so each one reads only what it wrote.
 */
#include "scanner/shell/language.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include "platform/files.h"
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace fs = std::filesystem;
using namespace shell;
using testing_support::DriveC;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

// The language files as the build delivers them.
fs::path deliveredLanguageFolder()
{
    // The folder comes from an environment variable. When it is unset, a relative bin is used, so
    // the files are looked up below the working directory.
    const char* bin = std::getenv("NORVANE_APP_BIN");
    return fs::path(bin ? bin : "bin") / "lang";
}

std::string read(const fs::path& file, std::string_view section, std::string_view key)
{
    // A 255-byte buffer returns at most 254 bytes, the same cut languageText makes. The empty
    // default stands for a missing file, section or key.
    return platform::GetPrivateProfileStringA(section, key, "", 255, platform::toWindowsPath(file));
}

// A size past the 254 bytes a reader takes shows that a text was cut.
std::string readWhole(const fs::path& file, std::string_view section, std::string_view key)
{
    // With 4096 bytes, a text longer than 254 bytes comes back whole, so the size check can see it
    // rather than a cut copy.
    return platform::GetPrivateProfileStringA(section, key, "", 4096, platform::toWindowsPath(file));
}

}  // namespace

TEST(LanguageFiles, EnglishHoldsTheEnglishTextOfEveryKey)
{
    fs::path english = deliveredLanguageFolder() / "english.ini";
    // Stopping here keeps a missing file from being reported once for every key.
    ASSERT_TRUE(fs::exists(english)) << english;
    for (const LanguageKey& key : languageKeys())
        EXPECT_EQ(read(english, kWindowTextsSection, key.key), key.englishText) << key.key;
}

TEST(LanguageFiles, EveryFlagHasAFileWithEveryKeyTranslated)
{
    // The English fatal prompt is what every translated file's prompt must differ from.
    std::string fatalPrompt = read(deliveredLanguageFolder() / "english.ini", kFatalPromptSection, "001");
    for (const LanguageFlag& flag : kLanguageFlags) {
        fs::path file = deliveredLanguageFolder() / flag.fileName;
        ASSERT_TRUE(fs::exists(file)) << file;
        std::size_t sameAsEnglish = 0;
        for (const LanguageKey& key : languageKeys()) {
            std::string text = readWhole(file, kWindowTextsSection, key.key);
            EXPECT_FALSE(text.empty()) << flag.fileName << " " << key.key;
            EXPECT_LE(text.size(), 254u) << flag.fileName << " " << key.key;
            // The comparison adds 0 or 1, so this counts the keys whose text is exactly the
            // English one.
            sameAsEnglish += text == key.englishText;
        }
        EXPECT_FALSE(read(file, kFatalPromptSection, "001").empty()) << flag.fileName;
        EXPECT_FALSE(read(file, kFatalTitleSection, "001").empty()) << flag.fileName;
        // english.ini is itself among the flags, so it gets the presence and size checks but not
        // the checks against English.
        if (flag.fileName != "english.ini") {
            // Integer division rounds down: with 200 keys, 19 English texts pass and 20 fail.
            EXPECT_LT(sameAsEnglish, languageKeys().size() / 10) << flag.fileName << " is mostly English";
            EXPECT_NE(read(file, kFatalPromptSection, "001"), fatalPrompt) << flag.fileName;
        }
    }
}

TEST(LanguageKeys, KeysAreUniqueAndEveryTargetHasAReader)
{
    std::set<std::string_view> keys;
    for (const LanguageKey& key : languageKeys()) {
        // insert reports false in second when the key is already in the set, which marks a
        // duplicate.
        EXPECT_TRUE(keys.insert(key.key).second) << key.key;
        EXPECT_FALSE(key.targets.empty()) << key.key;
        for (const CaptionTarget& target : key.targets)
            EXPECT_NE(target.readers, 0u) << key.key << " " << target.control;
    }
}

TEST(LanguageKeys, CaptionsAreComposedFromTheText)
{
    struct Case {
        Composition composition;
        const char* text;
        const char* detail;
        const char* caption;
    } cases[] = {
        {Composition::Text, "Main Page", "", "Main Page"},
        {Composition::ProductThenText, "", "", "Norvane Anti Malware Scanner "},
        {Composition::ProductThenText, "protects you.", "", "Norvane Anti Malware Scanner protects you."},
        {Composition::TextThenProduct, "About", "", "About Norvane Anti Malware Scanner"},
        {Composition::TextThenCount, "Files scanned :", "17", "Files scanned : 17"},
        {Composition::TextThenVersion, "Version : ", "1.0.3", "Version : 1.0.3"},
        {Composition::TextThenDataDate, "Virus database version : ", "12/05/2024 10:31",
         "Virus database version : 12/05/2024 10:31"},
    };
    // The joins differ by kind. A count is added after a space, so 'Files scanned :' and '17' give
    // 'Files scanned : 17', while a version or a data date is appended as it is, because its text
    // already ends in a space.
    for (const auto& c : cases)
        EXPECT_EQ(composeCaption(c.composition, c.text, c.detail), c.caption) << c.text;
}

TEST(Language, FlagOfAFileName)
{
    struct Case {
        const char* name;
        std::size_t flag;
    } cases[] = {
        {"english.ini", 0},   {"Italy.ini", 4},   {"italy.ini", 4}, {"TURKISH.INI", 9},
        {"portugees.ini", 6}, {"klingon.ini", 0}, {"", 0},
    };
    // Names match without regard to case, and an unknown or empty name gives 0, the index
    // english.ini has.
    for (const auto& c : cases)
        EXPECT_EQ(flagIndex(c.name), c.flag) << c.name;
}

TEST(Language, CurrentFileIsTheSettingInLowerCaseOrEnglish)
{
    testing_support::TempRegistry registry;
    EXPECT_EQ(currentLanguageFile(), "english.ini");
    ASSERT_TRUE(writeSetting(Setting::Language, "   "));
    // A value made only of spaces counts as no setting, and a stored name comes back lower-cased.
    EXPECT_EQ(currentLanguageFile(), "english.ini");
    ASSERT_TRUE(writeSetting(Setting::Language, "Italy.ini"));
    EXPECT_EQ(currentLanguageFile(), "italy.ini");
}

TEST(Language, TextsComeFromTheLangFolderOfTheApplication)
{
    TempFolder temp;
    DriveC drive(temp.path());
    ScopedEnvironment app("NORVANE_APP_DIR", (temp.path() / "app").string());
    // Window texts are read from section 001 and the fatal prompt from section 002, as the reads
    // below show.
    temp.write("app/lang/Italy.ini",
               "[001]\r\n004=Pagina principale\r\n020=\r\nlong=" + std::string(300, 'x')
                   + "\r\n[002]\r\n001=prompt\r\n");

    // Spaces around the name are trimmed, and the lower-case name still finds Italy.ini, as the
    // next read shows.
    EXPECT_EQ(languageFilePath(" italy.ini  "), "C:\\app\\lang\\italy.ini");
    EXPECT_EQ(languageText(" italy.ini ", kWindowTextsSection, "004"), "Pagina principale");
    EXPECT_EQ(languageText("italy.ini", kFatalPromptSection, "001"), "prompt");
    // An empty value, a missing key and a missing file all read as empty text, and a 300-byte
    // value is cut to 254.
    EXPECT_EQ(languageText("italy.ini", kWindowTextsSection, "020"), "");
    EXPECT_EQ(languageText("italy.ini", kWindowTextsSection, "999"), "");
    EXPECT_EQ(languageText("italy.ini", kWindowTextsSection, "long"), std::string(254, 'x'));
    EXPECT_EQ(languageText("missing.ini", kWindowTextsSection, "004"), "");
}

TEST(Language, ReadValueGivesTheDefaultUnlessAFileIsReadAsText)
{
    TempFolder temp;
    DriveC drive(temp.path());
    temp.write("t.ini", "[s]\r\nk=v\r\n");
    struct Case {
        const char* file;
        const char* type;
        const char* expected;
    } cases[] = {
        {"C:\\t.ini", "s", "v"},       {"C:\\t.ini", "S", "v"},
        {"C:\\t.ini", "n", "default"}, {"C:\\missing.ini", "s", "default"},
        {"HKLM", "s", "default"},
    };
    for (const auto& c : cases) {
        std::string value = "before";
        // Only a type of s, in either case, together with a file path reads the file. Every other
        // case, a registry root included, overwrites value with the default.
        fReadValue(c.file, "s", "k", c.type, "default", value);
        EXPECT_EQ(value, c.expected) << c.file << " " << c.type;
    }
}
