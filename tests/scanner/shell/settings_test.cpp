/*
 * Tests the typed settings layer that sits over the registry store. It covers parsing a number
 * from stored text, what an empty store reads as, which stored texts count as a threat action, and
 * the exact registry layout in which settings are written. It also covers the entries that the
 * start-with-Windows and folder-command switches add and remove outside the settings key.
 * AppFolder points the application folder at C:\app on a temporary drive, so the command lines
 * written to the registry can be compared exactly. With HKLM read-only, a failing switch must
 * leave the whole hive unchanged.
 */
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_store.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace shell;
using testing_support::TempRegistry;

namespace {

// These two keys lie outside the settings key; the tests read the values the two switches write
// there directly.
constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kVerbKey = "SOFTWARE\\Classes\\Directory\\shell\\Scan with Norvane Anti Malware";

// The application folder as C:\app, C: being a temporary folder.
class AppFolder {
public:
    // Members are built in declaration order, so temp_ exists before drive_ and app_ take its
    // path, and it is destroyed after them.
    AppFolder() : drive_(temp_.path()), app_("NORVANE_APP_DIR", (temp_.path() / "app").string()) {}

private:
    testing_support::TempFolder temp_;
    testing_support::DriveC drive_;
    testing_support::ScopedEnvironment app_;
};

// Turns a false from RegGetString into nullopt, so an absent value compares differently from an
// empty one.
std::optional<std::string> read(HKEY root, std::string_view path, std::string_view name)
{
    std::string text;
    if (!RegGetString(root, path, name, text))
        return std::nullopt;
    return text;
}

}  // namespace

TEST(Settings, LeadingNumber)
{
    struct Case {
        const char* text;
        long long number;
    } cases[] = {
        {"", 0},    {"12", 12}, {"  7 days", 7}, {"-3", -3}, {"+4", 4},
        {"abc", 0}, {"1.5", 1}, {"0x10", 0},     {"\t9", 9}, {"99999999999999999999", 9223372036854775807LL},
    };
    // leadingNumber skips leading blanks and tabs, takes an optional sign and decimal digits, and
    // stops at the first other character. So "1.5" gives 1, and "0x10" gives 0 because only the
    // leading 0 is read. Text with no leading digit gives 0, and a value too large saturates at
    // the largest long long.
    for (const auto& c : cases)
        EXPECT_EQ(leadingNumber(c.text), c.number) << c.text;
}

TEST(Settings, AFreshStoreReadsEmptyAndZero)
{
    TempRegistry registry;
    // An empty store reads as empty text and as the number 0, and it has no threat action.
    EXPECT_EQ(readSetting(Setting::LastScan), "");
    EXPECT_EQ(readSettingNumber(Setting::Threats), 0);
    EXPECT_FALSE(threatAction());
}

TEST(Settings, ThreatActionTakesOnlyOneToThree)
{
    TempRegistry registry;
    struct Case {
        const char* text;
        std::optional<ThreatAction> action;
    } cases[] = {
        {"1", ThreatAction::Delete}, {"2", ThreatAction::Quarantine},
        {"3", ThreatAction::Leave},  {"3 ", ThreatAction::Leave},
        {"0", std::nullopt},         {"4", std::nullopt},
        {"", std::nullopt},          {"x", std::nullopt},
    };
    // Every case overwrites the same value, so one registry serves all of them. Only 1, 2 and 3
    // map to an action, and a trailing blank is allowed; 0, 4, empty text and a letter give none.
    for (const auto& c : cases) {
        ASSERT_TRUE(writeSetting(Setting::ThreatFound, c.text));
        EXPECT_EQ(threatAction(), c.action) << c.text;
    }
}

TEST(Settings, AreTextValuesOfTheScannerKey)
{
    TempRegistry registry;
    ASSERT_TRUE(writeSetting(Setting::Language, "Italy.ini"));
    ASSERT_TRUE(writeSettingNumber(Setting::Threats, 12));
    ASSERT_TRUE(writeSetting(Setting::StartWithWindows, "1"));
    ASSERT_TRUE(writeSetting(Setting::EveryDay, "0"));
    ASSERT_TRUE(writeSetting(Setting::LastScan, "12/05/2024 10:31:07"));

    std::string text;
    // Every setting is stored as text under one key, even the number written through
    // writeSettingNumber, which still reads back as 12. The value names in the export differ from
    // the enum names.
    ASSERT_EQ(exportRegistry(HKEY_LOCAL_MACHINE, kSettingsKey, text), ERROR_SUCCESS);
    EXPECT_EQ(text,
              "REGEDIT4\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\norvane\\norvane anti malware scanner]\n"
              "\"language\"=\"Italy.ini\"\n"
              "\"threats\"=\"12\"\n"
              "\"start norvane anti malware scanner\"=\"1\"\n"
              "\"everyweek_all\"=\"0\"\n"
              "\"last scan\"=\"12/05/2024 10:31:07\"\n"
              "\n");
    EXPECT_EQ(readSettingNumber(Setting::Threats), 12);
}

TEST(Settings, StartWithWindowsWritesAndRemovesTheRunEntry)
{
    TempRegistry registry;
    AppFolder app;
    // Turning the switch on writes a Run value holding the executable's path in the application
    // folder and records "1". Turning it off deletes the Run value rather than blanking it, and
    // records "0".
    ASSERT_TRUE(setStartWithWindows(true));
    EXPECT_EQ(read(HKEY_CURRENT_USER, kRunKey, "norvaneantimalware.exe"), "C:\\app\\norvaneantimalware.exe");
    EXPECT_EQ(readSetting(Setting::StartWithWindows), "1");

    ASSERT_TRUE(setStartWithWindows(false));
    EXPECT_EQ(read(HKEY_CURRENT_USER, kRunKey, "norvaneantimalware.exe"), std::nullopt);
    EXPECT_EQ(readSetting(Setting::StartWithWindows), "0");
}

TEST(Settings, FolderCommandIsWrittenAndRemovedWhole)
{
    TempRegistry registry;
    AppFolder app;
    ASSERT_TRUE(setFolderCommand(true));
    // The verb's caption is read through HKEY_CLASSES_ROOT and its command through
    // HKLM\SOFTWARE\Classes; the same key must be reachable under both roots.
    EXPECT_EQ(read(HKEY_CLASSES_ROOT, "Directory\\shell\\Scan with Norvane Anti Malware", ""),
              "Scan with Norvane Anti Malware");
    EXPECT_EQ(read(HKEY_LOCAL_MACHINE, std::string(kVerbKey) + "\\command", ""), "C:\\app\\norvaneserv.exe \"%1\"");
    EXPECT_EQ(readSetting(Setting::AddMenu), "1");

    ASSERT_TRUE(setFolderCommand(false));
    HKEY key{};
    // Turning the switch off removes the verb key whole, command subkey included, and records "0".
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVerbKey, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readSetting(Setting::AddMenu), "0");
}

TEST(Settings, WithoutRightsOnTheMachineHiveNothingChanges)
{
    TempRegistry registry;
    AppFolder app;
    ASSERT_TRUE(writeSetting(Setting::Language, "english.ini"));
    registry.reopen("HKLM");
    std::string before;
    // Exporting the whole hive before and after shows that the failed writes left nothing behind,
    // not even part of the folder command's several keys.
    ASSERT_EQ(exportRegistry(HKEY_LOCAL_MACHINE, "", before), ERROR_SUCCESS);
    EXPECT_FALSE(writeSetting(Setting::Language, "Italy.ini"));
    EXPECT_FALSE(setFolderCommand(true));
    std::string after;
    ASSERT_EQ(exportRegistry(HKEY_LOCAL_MACHINE, "", after), ERROR_SUCCESS);
    EXPECT_EQ(after, before);
    EXPECT_EQ(readSetting(Setting::Language), "english.ini");
}
