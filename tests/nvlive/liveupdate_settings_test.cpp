// The LiveUpdate settings on the registry store: defaults, the helper's
// reads and writes, and the values that only count when exactly right.

#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"

#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nvlive {
namespace {

using platform::HKEY_LOCAL_MACHINE;

TEST(LiveUpdateSettings, ReadsEveryFieldFromTheStore)
{
    // Values written to the store, and the settings read back from them.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> stored;
        LiveUpdateSettings expected;
    };
    const Case cases[] = {
        {"empty store: every default",
         {},
         {.proxyUse = false,
          .proxyIp = "",
          .proxyPort = "",
          .proxyFtp = false,
          .rollback = true,
          .rollbackAmount = 1024,
          .clipboard = true,
          .downloadDrop = false,
          .ftpTimeout = 30,
          .ftpPassive = true}},
        {"every value stored",
         {{"Proxy Use", "1"},
          {"Proxy IP", "10.0.0.1"},
          {"Proxy Port", "3128"},
          {"Proxy FTP", "True"},
          {"Rollback", "0"},
          {"Rollback Amount", "512"},
          {"Clipboard", "0"},
          {"Download Drop", "1"},
          {"FTP Timeout", "0"},
          {"FTP PASV", "0"}},
         {.proxyUse = true,
          .proxyIp = "10.0.0.1",
          .proxyPort = "3128",
          .proxyFtp = true,
          .rollback = false,
          .rollbackAmount = 512,
          .clipboard = false,
          .downloadDrop = true,
          .ftpTimeout = 30,  // 0 is taken as 30
          .ftpPassive = false}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRegistry registry;
        const RegistrySettings reg;
        for (const auto& [name, value] : c.stored)
            ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, name, value));
        const LiveUpdateSettings settings = readLiveUpdateSettings();
        EXPECT_EQ(settings.proxyUse, c.expected.proxyUse);
        EXPECT_EQ(settings.proxyIp, c.expected.proxyIp);
        EXPECT_EQ(settings.proxyPort, c.expected.proxyPort);
        EXPECT_EQ(settings.proxyFtp, c.expected.proxyFtp);
        EXPECT_EQ(settings.rollback, c.expected.rollback);
        EXPECT_EQ(settings.rollbackAmount, c.expected.rollbackAmount);
        EXPECT_EQ(settings.clipboard, c.expected.clipboard);
        EXPECT_EQ(settings.downloadDrop, c.expected.downloadDrop);
        EXPECT_EQ(settings.ftpTimeout, c.expected.ftpTimeout);
        EXPECT_EQ(settings.ftpPassive, c.expected.ftpPassive);
    }
}

TEST(LiveUpdateSettings, OnlyExactlyOneTurnsTheProxyOn)
{
    testing_support::TempRegistry registry;
    const RegistrySettings reg;
    for (const auto& [text, on] : {std::pair{"2", false}, std::pair{"abc", false}, std::pair{"1", true}}) {
        ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Use", text));
        EXPECT_EQ(readLiveUpdateSettings().proxyUse, on) << text;
    }
}

TEST(RegistrySettings, SavedTextReadsBackExactlyAndTrimsTheKeyPath)
{
    testing_support::TempRegistry registry;
    const RegistrySettings reg;
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, "\\Software\\liveupdate\\Settings\\", "Proxy IP", " proxy "));
    EXPECT_EQ(reg.read(HKEY_LOCAL_MACHINE, "Software\\liveupdate\\Settings", "Proxy IP", "x"), " proxy ");
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "*", "default value"));
    EXPECT_EQ(reg.read(HKEY_LOCAL_MACHINE, kSettingsKey, "*", ""), "default value");
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Empty", ""));
    // The stored terminating zero makes even an empty text a value.
    EXPECT_EQ(reg.read(HKEY_LOCAL_MACHINE, kSettingsKey, "Empty", "fallback"), "");
    EXPECT_EQ(reg.read(HKEY_LOCAL_MACHINE, kSettingsKey, "Missing", "fallback"), "fallback");
}

TEST(RegistrySettings, DeletesValuesAndTheKey)
{
    testing_support::TempRegistry registry;
    const RegistrySettings reg;
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy IP", "a"));
    EXPECT_TRUE(reg.REGDeleteSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy IP"));
    EXPECT_EQ(reg.read(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy IP", "gone"), "gone");
    EXPECT_FALSE(reg.REGDeleteSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy IP"));
    EXPECT_TRUE(reg.REGDeleteSetting(HKEY_LOCAL_MACHINE, kSettingsKey, ""));
    EXPECT_FALSE(reg.REGDeleteSetting(HKEY_LOCAL_MACHINE, kSettingsKey, ""));
}

TEST(RegistrySettings, ReadOnlyStoreStillReadsAndRefusesWrites)
{
    testing_support::TempRegistry registry;
    const RegistrySettings reg;
    ASSERT_TRUE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Port", "8080"));
    registry.reopen("HKLM");
    EXPECT_EQ(reg.read(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Port", ""), "8080");
    EXPECT_FALSE(reg.REGSaveSetting(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Port", "1"));
    EXPECT_EQ(reg.read(HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Port", ""), "8080");
}

}  // namespace
}  // namespace nvlive
