// The settings page's logic: what it reads from the store and what its
// handlers write.

#include "scanner/shell/settings.h"
#include "scanner/shell/settings_page.h"
#include "scanner/shell/settings_store.h"
#include "support/delivered_app_folder.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace shell;
using testing_support::DeliveredAppFolder;
using testing_support::TempRegistry;

namespace {

constexpr std::string_view kVerbKey = "SOFTWARE\\Classes\\Directory\\shell\\Scan with Norvane Anti Malware";

bool keyExists(std::string_view path)
{
    platform::HKEY key{};
    if (platform::RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, path, platform::KEY_READ, &key) != 0)
        return false;
    platform::RegCloseKey(key);
    return true;
}

}  // namespace

TEST(SettingsPage, FreshStoreSelectsNothing)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    SettingsPageValues values = readSettingsPage();
    EXPECT_EQ(values.languageFiles.size(), 10u);
    EXPECT_FALSE(values.language);
    EXPECT_FALSE(values.startWithWindows);
    EXPECT_FALSE(values.threatOption);
    EXPECT_FALSE(values.alwaysUpdate);
    EXPECT_FALSE(values.addMenu);
}

TEST(SettingsPage, ThreatOptionOnlyForOneToThree)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    struct Case {
        const char* stored;
        std::optional<int> option;
    } cases[] = {{"1", 0}, {"2", 1}, {"3", 2}, {"0", std::nullopt}, {"4", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeSetting(Setting::ThreatFound, c.stored));
        EXPECT_EQ(readSettingsPage().threatOption, c.option) << c.stored;
    }
}

TEST(SettingsPage, LanguageFoundWithoutRegardToCaseAndHiddenFilesListed)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    std::ofstream(app.path() / "lang" / ".hidden.ini") << "[001]\r\n";
    ASSERT_TRUE(writeSetting(Setting::Language, "italy.ini"));
    SettingsPageValues values = readSettingsPage();
    ASSERT_TRUE(values.language);
    EXPECT_EQ(values.languageFiles[*values.language], "Italy.ini");
    EXPECT_NE(std::find(values.languageFiles.begin(), values.languageFiles.end(), ".hidden.ini"),
              values.languageFiles.end());
}

TEST(SettingsPage, HandlersWriteTheStore)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    languageChosen("Dutch.ini");
    EXPECT_EQ(readSetting(Setting::Language), "Dutch.ini");
    threatOptionChosen(2);
    EXPECT_EQ(readSetting(Setting::ThreatFound), "3");
    alwaysUpdateChanged(true);
    EXPECT_EQ(readSetting(Setting::AlwaysUpdate), "1");
    alwaysUpdateChanged(false);
    EXPECT_EQ(readSetting(Setting::AlwaysUpdate), "0");
    startWithWindowsChanged(true);
    EXPECT_EQ(readSetting(Setting::StartWithWindows), "1");
    startWithWindowsChanged(false);
    EXPECT_EQ(readSetting(Setting::StartWithWindows), "0");
}

TEST(SettingsPage, ContextMenuBoxCreatesAndRemovesTheWholeVerbKey)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    contextMenuChanged(true);
    EXPECT_EQ(readSetting(Setting::AddMenu), "1");
    EXPECT_TRUE(keyExists(std::string(kVerbKey) + "\\command"));
    contextMenuChanged(false);
    EXPECT_EQ(readSetting(Setting::AddMenu), "0");
    EXPECT_FALSE(keyExists(kVerbKey));
}
