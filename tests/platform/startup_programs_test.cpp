#include "platform/startup_programs.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using testing_support::DriveC;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

class StartupPrograms : public ::testing::Test {
protected:
    StartupPrograms()
        : drive_(temp_.path()), configHome_("XDG_CONFIG_HOME", (temp_.path() / "home").string()),
          configDirs_("XDG_CONFIG_DIRS", (temp_.path() / "xdg1").string() + ":" + (temp_.path() / "xdg2").string()),
          desktop_("XDG_CURRENT_DESKTOP", "ubuntu:GNOME"), path_("PATH", (temp_.path() / "bin").string()),
          wine_("WINEPREFIX", (temp_.path() / "wine").string()), user_("USER", "alice")
    {
    }

    void entry(const std::string& folder, const std::string& name, const std::string& keys) const
    {
        temp_.write(folder + "/autostart/" + name, "[Desktop Entry]\nType=Application\nName=x\n" + keys);
    }
    void tool(const std::string& name) const
    {
        fs::permissions(temp_.write("bin/" + name, "#!/bin/sh\n"), fs::perms::owner_all);
    }
    std::vector<std::string> ids() const
    {
        std::vector<std::string> found;
        for (const auto& e : platform::autostartEntries())
            found.push_back(e.id + " " + e.program);
        return found;
    }

    TempFolder temp_;
    DriveC drive_;
    ScopedEnvironment configHome_, configDirs_, desktop_, path_, wine_, user_;
};

}  // namespace

TEST_F(StartupPrograms, TheUserEntryWinsAndHiddenEntriesStartNothing)
{
    tool("agent");
    tool("sync");
    entry("xdg1", "agent.desktop", "Exec=agent --daemon\n");
    entry("home", "agent.desktop", "Exec=/opt/other\nHidden=true\n");  // the user switched it off
    entry("xdg1", "sync.desktop", "Exec=sync\n");
    entry("xdg2", "sync.desktop", "Exec=/never/this\n");
    entry("xdg2", "late.desktop", "Exec=\"/opt/My Apps/late\" %U\n");
    EXPECT_EQ(ids(), (std::vector<std::string>{"sync.desktop C:\\bin\\sync", "late.desktop Z:\\opt\\My Apps\\late"}));
    EXPECT_EQ(platform::autostartEntries().front().folder, "C:\\xdg1\\autostart");
}

TEST_F(StartupPrograms, DesktopConditionsAndTryExec)
{
    tool("a");
    entry("home", "only-kde.desktop", "Exec=a\nOnlyShowIn=KDE;\n");
    entry("home", "only-gnome.desktop", "Exec=a\nOnlyShowIn=XFCE;GNOME;\n");
    entry("home", "not-gnome.desktop", "Exec=a\nNotShowIn=GNOME;\n");
    entry("home", "off.desktop", "Exec=a\nX-GNOME-Autostart-enabled=false\n");
    entry("home", "try.desktop", "Exec=a\nTryExec=missing-tool\n");
    entry("home", "unknown.desktop", "Exec=not-on-path\n");
    EXPECT_EQ(ids(), (std::vector<std::string>{"only-gnome.desktop C:\\bin\\a"}));
}

TEST_F(StartupPrograms, StartupFolderOfTheWinePrefixUser)
{
    EXPECT_FALSE(platform::startupFolder());
    fs::create_directories(temp_.path()
                           / "wine/drive_c/users/alice/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup");
    EXPECT_EQ(platform::startupFolder(),
              "C:\\wine\\drive_c\\users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
}
