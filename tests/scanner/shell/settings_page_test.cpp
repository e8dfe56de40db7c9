// The settings page's logic: what it reads from the store and what its
// handlers write.

#include "scanner/shell/settings.h"
#include "scanner/shell/settings_page.h"
#include "scanner/shell/settings_store.h"
#include "support/delivered_app_folder.h"
#include "support/registry_keys.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace shell;
using testing_support::DeliveredAppFolder;
using testing_support::keyExists;
using testing_support::TempRegistry;

namespace {

constexpr std::string_view kVerbKey = "SOFTWARE\\Classes\\Directory\\shell\\Scan with Norvane Anti Malware";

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
    EXPECT_FALSE(languageChosen("Dutch.ini"));
    EXPECT_EQ(readSetting(Setting::Language), "Dutch.ini");
    EXPECT_FALSE(threatOptionChosen(2));
    EXPECT_EQ(readSetting(Setting::ThreatFound), "3");
    EXPECT_FALSE(alwaysUpdateChanged(true));
    EXPECT_EQ(readSetting(Setting::AlwaysUpdate), "1");
    EXPECT_FALSE(alwaysUpdateChanged(false));
    EXPECT_EQ(readSetting(Setting::AlwaysUpdate), "0");
    EXPECT_FALSE(startWithWindowsChanged(true));
    EXPECT_EQ(readSetting(Setting::StartWithWindows), "1");
    EXPECT_FALSE(startWithWindowsChanged(false));
    EXPECT_EQ(readSetting(Setting::StartWithWindows), "0");
}

TEST(SettingsPage, ContextMenuBoxCreatesAndRemovesTheWholeVerbKey)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    EXPECT_FALSE(contextMenuChanged(true));
    EXPECT_EQ(readSetting(Setting::AddMenu), "1");
    EXPECT_TRUE(keyExists(platform::HKEY_LOCAL_MACHINE, std::string(kVerbKey) + "\\command"));
    EXPECT_FALSE(contextMenuChanged(false));
    EXPECT_EQ(readSetting(Setting::AddMenu), "0");
    EXPECT_FALSE(keyExists(platform::HKEY_LOCAL_MACHINE, kVerbKey));
}

TEST(SettingsPage, AHandlerWhoseWriteFailsNamesTheValueAndTheReason)
{
    TempRegistry registry("HKLM;HKCU");
    DeliveredAppFolder app;
    const auto failure = threatOptionChosen(0);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->target, "HKEY_LOCAL_MACHINE\\SOFTWARE\\norvane\\norvane anti malware scanner\\threatfound");
    EXPECT_EQ(failure->reason, "access denied");
    EXPECT_TRUE(startWithWindowsChanged(true));
    EXPECT_TRUE(contextMenuChanged(true));
    EXPECT_EQ(readSetting(Setting::ThreatFound), "");
}
