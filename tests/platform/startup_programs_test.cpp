/*
 * Tests how the autostart listing picks the programs that desktop entries start, and how it names
 * them as drive paths. Each test builds a user config folder, two system config folders, a bin
 * folder and a prefix inside one temporary folder, and points the environment at them for the
 * fixture's lifetime. DriveC maps that folder to C:, so paths inside it read as C:\... and paths
 * outside it, such as /opt, come out as Z:\.... entry() writes the entry files and tool() makes
 * programs that a PATH lookup can find. ids() flattens autostartEntries() into one "id program..."
 * string per entry, so a test states its whole expected result in one vector.
 */
#include "platform/startup_programs.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;
using testing_support::DriveC;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

class StartupPrograms : public ::testing::Test {
protected:
    // Members are built in declaration order, so temp_ exists before any of these use its path.
    // XDG_CONFIG_DIRS lists xdg1 before xdg2, which gives xdg1 the higher rank. The current
    // desktop is a colon list that contains GNOME. PATH holds only the test's bin folder, so only
    // programs made by tool() resolve.
    StartupPrograms()
        : drive_(temp_.path()), configHome_("XDG_CONFIG_HOME", (temp_.path() / "home").string()),
          configDirs_("XDG_CONFIG_DIRS", (temp_.path() / "xdg1").string() + ":" + (temp_.path() / "xdg2").string()),
          desktop_("XDG_CURRENT_DESKTOP", "ubuntu:GNOME"), path_("PATH", (temp_.path() / "bin").string()),
          wine_("WINEPREFIX", (temp_.path() / "wine").string()), user_("USER", "alice")
    {
    }

    void entry(const std::string& folder, const std::string& name, const std::string& keys) const
    {
        // The keys come after a minimal header, so a test can add further groups after the main
        // group.
        temp_.write(folder + "/autostart/" + name, "[Desktop Entry]\nType=Application\nName=x\n" + keys);
    }
    void tool(const std::string& name) const
    {
        // The permissions are replaced with owner read, write and execute, which is what lets the
        // PATH lookup accept the script.
        fs::permissions(temp_.write("bin/" + name, "#!/bin/sh\n"), fs::perms::owner_all);
    }
    std::vector<std::string> ids() const
    {
        // An entry with no resolved program still gives a line holding just its id. The lines keep
        // the order that the listing returns.
        std::vector<std::string> found;
        for (const auto& e : platform::autostartEntries().entries) {
            std::string line = e.id;
            for (const std::string& program : e.programs)
                line += " " + program;
            found.push_back(line);
        }
        return found;
    }

    // temp_ is declared first, so it is built before the drive and environment members that use
    // its path, and destroyed after them.
    TempFolder temp_;
    DriveC drive_;
    // Each variable is set to the test's value while the fixture lives.
    ScopedEnvironment configHome_, configDirs_, desktop_, path_, wine_, user_;
};

}  // namespace

TEST_F(StartupPrograms, TheUserEntryWinsAndHiddenEntriesStartNothing)
{
    tool("agent");
    tool("sync");
    // The home entry of the same id has Hidden=true, so it hides this one, and agent.desktop does
    // not appear at all.
    entry("xdg1", "agent.desktop", "Exec=agent --daemon\n");
    entry("home", "agent.desktop", "Exec=/opt/other\nHidden=true\n");  // the user switched it off
    entry("xdg1", "sync.desktop", "Exec=sync\n");
    // xdg1 ranks first, so its sync.desktop is used and this one is never read.
    entry("xdg2", "sync.desktop", "Exec=/never/this\n");
    // The quoted path keeps its space as one argument, and the field code %U is dropped. /opt lies
    // outside the drive folder, so it becomes Z:\opt\My Apps\late.
    entry("xdg2", "late.desktop", "Exec=\"/opt/My Apps/late\" %U\n");
    EXPECT_EQ(ids(), (std::vector<std::string>{"sync.desktop C:\\bin\\sync", "late.desktop Z:\\opt\\My Apps\\late"}));
    // The first entry is sync.desktop, and it reports the folder it came from in drive form.
    EXPECT_EQ(platform::autostartEntries().entries.front().folder, "C:\\xdg1\\autostart");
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
    // Only one entry survives. KDE is not the current desktop, and NotShowIn names GNOME.
    // X-GNOME-Autostart-enabled=false switches an entry off. A TryExec tool missing from PATH
    // drops its entry, and so does an Exec program that is not found.
    EXPECT_EQ(ids(), (std::vector<std::string>{"only-gnome.desktop C:\\bin\\a"}));
}

TEST_F(StartupPrograms, StartupFolderOfTheWinePrefixUser)
{
    // The startup folder is reported only once it exists under the prefix, for the account named
    // by USER.
    EXPECT_FALSE(platform::startupFolder());
    fs::create_directories(temp_.path()
                           / "wine/drive_c/users/alice/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup");
    EXPECT_EQ(platform::startupFolder(),
              "C:\\wine\\drive_c\\users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
}

// The program the desktop runs is the one checked: the last Exec line, and
// what a wrapper in it starts.
TEST_F(StartupPrograms, EntriesAreReadAsTheDesktopReadsThem)
{
    tool("sh");
    tool("env");
    tool("agent");
    // The later Exec line wins.
    entry("home", "twice.desktop", "Exec=/opt/decoy\nExec=/opt/evil.exe\n");
    // The text that sh -c runs is split as well, so both the shell and the program it starts are
    // listed.
    entry("home", "wrapped.desktop", "Exec=sh -c \"/opt/evil.exe --daemon\"\n");
    // The variable assignment and the -u option with its argument are skipped, so the program env
    // starts is agent.
    entry("home", "env.desktop", "Exec=env LANG=C -u DISPLAY agent %U\n");
    // The Exec line in the action group does not count. The main group opened again later only
    // adds Hidden=false.
    entry("home", "action.desktop", "Exec=agent\n[Desktop Action x]\nExec=/opt/decoy\n[Desktop Entry]\nHidden=false\n");
    // The last Hidden value is true, so this entry is left out.
    entry("home", "hidden.desktop", "Hidden=false\nHidden=true\nExec=agent\n");
    // The value 0 switches the entry off, just as false does.
    entry("home", "off.desktop", "X-GNOME-Autostart-enabled=0\nExec=agent\n");
    entry("home", "broken.desktop", "Exec=\"/opt/evil.exe\n");  // the desktop cannot split it: starts nothing
    EXPECT_EQ(ids(),
              (std::vector<std::string>{
                  "action.desktop C:\\bin\\agent",
                  "env.desktop C:\\bin\\env C:\\bin\\agent",
                  "twice.desktop Z:\\opt\\evil.exe",
                  "wrapped.desktop C:\\bin\\sh Z:\\opt\\evil.exe",
              }));
}

// An entry file that is no regular file, or far too large, is reported and
// never read: a pipe would block the scan, a link to /dev/zero fill memory.
TEST_F(StartupPrograms, EntriesThatAreNoRegularFileAreReportedNotRead)
{
    tool("agent");
    fs::create_directories(temp_.path() / "home/autostart");
    ASSERT_EQ(::mkfifo((temp_.path() / "home/autostart/pipe.desktop").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", temp_.path() / "home/autostart/zero.desktop");
    // 2 << 20 is 2097152 padding bytes, over 2 MiB, so this file counts as far too large.
    temp_.write("home/autostart/huge.desktop", "[Desktop Entry]\nExec=agent\n" + std::string(2 << 20, '#'));
    entry("home", "good.desktop", "Exec=agent\n");
    // The user's pipe hides nothing: the system's entry of that name counts.
    entry("xdg1", "pipe.desktop", "Exec=agent --system\n");
    const platform::AutostartListing listing = platform::autostartEntries();
    // Only good.desktop and the system's pipe.desktop are listed.
    ASSERT_EQ(listing.entries.size(), 2u);
    EXPECT_EQ(listing.entries[0].id, "good.desktop");
    EXPECT_EQ(listing.entries[1].folder, "C:\\xdg1\\autostart");
    // The three refused files are listed by their drive paths, in name order here.
    EXPECT_EQ(listing.unreadable,
              (std::vector<std::string>{"C:\\home\\autostart\\huge.desktop", "C:\\home\\autostart\\pipe.desktop",
                                        "C:\\home\\autostart\\zero.desktop"}));
}
