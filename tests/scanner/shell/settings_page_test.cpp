// The settings page's logic: what it reads from the store and what its
// handlers write.

#include "platform/desktop_integration.h"
#include "platform/files.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_page.h"
#include "scanner/shell/settings_store.h"
#include "support/delivered_app_folder.h"
#include "support/desktop_home.h"
#include "support/file_contents.h"
#include "support/registry_keys.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace shell;
using testing_support::DeliveredAppFolder;
using testing_support::DesktopHome;
using testing_support::keyExists;
using testing_support::TempRegistry;

namespace {

// The machine-wide key of the folder context-menu verb. The tests check it and its command subkey.
constexpr std::string_view kVerbKey = "SOFTWARE\\Classes\\Directory\\shell\\Scan with Norvane Anti Malware";

}  // namespace

TEST(SettingsPage, FreshStoreSelectsNothing)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    SettingsPageValues values = readSettingsPage();
    // The delivered app folder holds ten language files. An empty store selects none of them and
    // leaves every box unset.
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
    // Stored values 1 to 3 become options 0 to 2, and anything else selects no option.
    for (const Case& c : cases) {
        ASSERT_TRUE(writeSetting(Setting::ThreatFound, c.stored));
        EXPECT_EQ(readSettingsPage().threatOption, c.option) << c.stored;
    }
}

TEST(SettingsPage, LanguageFoundWithoutRegardToCaseAndHiddenFilesListed)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    // A file whose name starts with a dot is still listed, as the check below shows.
    std::ofstream(app.path() / "lang" / ".hidden.ini") << "[001]\r\n";
    ASSERT_TRUE(writeSetting(Setting::Language, "italy.ini"));
    SettingsPageValues values = readSettingsPage();
    ASSERT_TRUE(values.language);
    // The stored lower-case name selects the entry spelled Italy.ini, so the match ignores case.
    EXPECT_EQ(values.languageFiles[*values.language], "Italy.ini");
    EXPECT_NE(std::find(values.languageFiles.begin(), values.languageFiles.end(), ".hidden.ini"),
              values.languageFiles.end());
}

TEST(SettingsPage, HandlersWriteTheStore)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    DesktopHome home;
    // Each handler returns a failure only when a write is refused, and the language name is stored
    // as given.
    EXPECT_FALSE(languageChosen("Dutch.ini"));
    EXPECT_EQ(readSetting(Setting::Language), "Dutch.ini");
    EXPECT_FALSE(threatOptionChosen(2));
    // Option index 2 is stored as 3, the reverse of the mapping the page reads.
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
    DesktopHome home;
    EXPECT_FALSE(contextMenuChanged(true));
    EXPECT_EQ(readSetting(Setting::AddMenu), "1");
    EXPECT_TRUE(keyExists(platform::HKEY_LOCAL_MACHINE, std::string(kVerbKey) + "\\command"));
    // Clearing the box removes the whole verb key, not only its command subkey.
    EXPECT_FALSE(contextMenuChanged(false));
    EXPECT_EQ(readSetting(Setting::AddMenu), "0");
    EXPECT_FALSE(keyExists(platform::HKEY_LOCAL_MACHINE, kVerbKey));
}

// The boxes also change what the desktop reads: the autostart entry starts
// the scanner of the application folder, and every file manager's action
// runs norvaneserv.exe of it with the folder.
TEST(SettingsPage, BoxesWriteAndRemoveTheDesktopFiles)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    DesktopHome home;
    const auto autostart = platform::sessionAutostartFile();
    const auto actions = platform::folderActionFiles();
    // Both paths come back as optionals, and without them the checks below could not run.
    ASSERT_TRUE(autostart && actions);
    EXPECT_EQ(*autostart, home.config() / "autostart" / "norvane-antimalware.desktop");
    const std::vector<std::filesystem::path> actionFiles{actions->desktopEntry, actions->serviceMenu, actions->script};

    EXPECT_FALSE(startWithWindowsChanged(true));
    const std::string scanner = (app.path() / "norvaneantimalware.exe").string();
    // The newlines around it make sure Exec is a whole line naming the quoted scanner path.
    EXPECT_NE(testing_support::contentOf(*autostart).find("\nExec=\"" + scanner + "\"\n"), std::string::npos);
    EXPECT_FALSE(contextMenuChanged(true));
    const std::string norvaneserv = (app.path() / "norvaneserv.exe").string();
    for (const auto& file : actionFiles)
        EXPECT_NE(testing_support::contentOf(file).find(norvaneserv), std::string::npos) << file;
    // The custom actions file gets an entry with the quoted path followed by %f.
    EXPECT_NE(testing_support::contentOf(actions->customActions).find("'" + norvaneserv + "' %f"), std::string::npos);

    EXPECT_FALSE(startWithWindowsChanged(false));
    EXPECT_FALSE(std::filesystem::exists(*autostart));
    EXPECT_FALSE(contextMenuChanged(false));
    for (const auto& file : actionFiles)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    // The custom actions file is checked by its content, not its existence, because clearing the
    // box removes only the entry.
    EXPECT_EQ(testing_support::contentOf(actions->customActions).find(norvaneserv), std::string::npos);
}

// A home whose desktop files cannot be written: the registry changes, and
// the page is told which file failed.
TEST(SettingsPage, ADesktopFileThatCannotBeWrittenIsReported)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    DesktopHome home;
    std::filesystem::create_directories(home.config());
    {
        // A plain file at the autostart folder's path keeps the folder from being created.
        std::ofstream(home.config() / "autostart") << "a file where the folder belongs";
    }
    const auto failure = startWithWindowsChanged(true);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->target, (home.config() / "autostart").string());
    // The setting was still stored, so the registry is written before the desktop file is tried.
    EXPECT_EQ(readSetting(Setting::StartWithWindows), "1");
}

TEST(SettingsPage, AHandlerWhoseWriteFailsNamesTheValueAndTheReason)
{
    // With this registry, writes are refused with access denied, as the checks below show.
    TempRegistry registry("HKLM;HKCU");
    DeliveredAppFolder app;
    DesktopHome home;
    const auto failure = threatOptionChosen(0);
    ASSERT_TRUE(failure);
    // The target is the full key path with its hive, with the value name in lower case.
    EXPECT_EQ(failure->target, "HKEY_LOCAL_MACHINE\\SOFTWARE\\norvane\\norvane anti malware scanner\\threatfound");
    EXPECT_EQ(failure->reason, "access denied");
    EXPECT_TRUE(startWithWindowsChanged(true));
    EXPECT_TRUE(contextMenuChanged(true));
    // The refused write left the setting empty.
    EXPECT_EQ(readSetting(Setting::ThreatFound), "");
}
