// The LiveUpdate settings on the registry store: defaults, the helper's
// reads and writes, and the values that only count when exactly right.

#include "nvlive/liveupdate_settings.h"
#include "nvlive/register.h"

#include "support/temp_registry.h"

#include <gtest/gtest.h>

namespace nvlive {
namespace {

using platform::HKEY_LOCAL_MACHINE;

TEST(LiveUpdateSettings, EmptyStoreGivesEveryDefault)
{
    testing_support::TempRegistry registry;
    const LiveUpdateSettings settings = readLiveUpdateSettings();
    EXPECT_FALSE(settings.proxyUse);
    EXPECT_EQ(settings.proxyIp, "");
    EXPECT_EQ(settings.proxyPort, "");
    EXPECT_FALSE(settings.proxyFtp);
    EXPECT_TRUE(settings.rollback);
    EXPECT_EQ(settings.rollbackAmount, 1024);
    EXPECT_TRUE(settings.clipboard);
    EXPECT_FALSE(settings.downloadDrop);
    EXPECT_EQ(settings.ftpTimeout, 30);
    EXPECT_TRUE(settings.ftpPassive);
}

TEST(LiveUpdateSettings, ReadsStoredValues)
{
    testing_support::TempRegistry registry;
    const CRegister reg;
    const std::pair<const char*, const char*> values[] = {
        {"Proxy Use", "1"},   {"Proxy IP", "10.0.0.1"},   {"Proxy Port", "3128"}, {"Proxy FTP", "True"},
        {"Rollback", "0"},    {"Rollback Amount", "512"}, {"Clipboard", "0"},     {"Download Drop", "1"},
        {"FTP Timeout", "0"}, {"FTP PASV", "0"},
    };
    for (const auto& [name, value] : values)
        ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, name, value));
    const LiveUpdateSettings settings = readLiveUpdateSettings();
    EXPECT_TRUE(settings.proxyUse);
    EXPECT_EQ(settings.proxyIp, "10.0.0.1");
    EXPECT_EQ(settings.proxyPort, "3128");
    EXPECT_TRUE(settings.proxyFtp);
    EXPECT_FALSE(settings.rollback);
    EXPECT_EQ(settings.rollbackAmount, 512);
    EXPECT_FALSE(settings.clipboard);
    EXPECT_TRUE(settings.downloadDrop);
    EXPECT_EQ(settings.ftpTimeout, 30);  // 0 is taken as 30
    EXPECT_FALSE(settings.ftpPassive);
}

TEST(LiveUpdateSettings, OnlyExactlyOneTurnsTheProxyOn)
{
    testing_support::TempRegistry registry;
    const CRegister reg;
    for (const auto& [text, on] : {std::pair{"2", false}, std::pair{"abc", false}, std::pair{"1", true}}) {
        ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Use", text));
        EXPECT_EQ(readLiveUpdateSettings().proxyUse, on) << text;
    }
}

TEST(CRegister, SavedTextReadsBackExactlyAndTrimsTheKeyPath)
{
    testing_support::TempRegistry registry;
    const CRegister reg;
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, "\\Software\\liveupdate\\Settings\\", "Proxy IP", " proxy "));
    EXPECT_EQ(reg.REGGetSetting(HKEY_LOCAL_MACHINE, "Software\\liveupdate\\Settings", "Proxy IP", "x"), " proxy ");
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "*", "default value"));
    EXPECT_EQ(reg.REGGetSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "*", ""), "default value");
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Empty", ""));
    // The stored terminating zero makes even an empty text a value.
    EXPECT_EQ(reg.REGGetSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Empty", "fallback"), "");
    EXPECT_EQ(reg.REGGetSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Missing", "fallback"), "fallback");
}

TEST(CRegister, DeletesValuesAndTheKey)
{
    testing_support::TempRegistry registry;
    const CRegister reg;
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy IP", "a"));
    EXPECT_TRUE(reg.REGDeleteSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy IP"));
    EXPECT_EQ(reg.REGGetSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy IP", "gone"), "gone");
    EXPECT_FALSE(reg.REGDeleteSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy IP"));
    EXPECT_TRUE(reg.REGDeleteSetting(HKEY_LOCAL_MACHINE, kSettingsKey, ""));
    EXPECT_FALSE(reg.REGDeleteSetting(HKEY_LOCAL_MACHINE, kSettingsKey, ""));
}

TEST(CRegister, ReadOnlyStoreStillReadsAndRefusesWrites)
{
    testing_support::TempRegistry registry;
    const CRegister reg;
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Port", "8080"));
    registry.reopen("HKLM");
    EXPECT_EQ(reg.REGGetSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Port", ""), "8080");
    EXPECT_FALSE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Port", "1"));
    EXPECT_EQ(reg.REGGetSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Port", ""), "8080");
}

}  // namespace
}  // namespace nvlive
