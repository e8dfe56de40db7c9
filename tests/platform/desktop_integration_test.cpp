// The autostart entry and the file-manager actions: written where each
// desktop looks, valid as the freedesktop tools see them, giving back the
// program's path exactly however it is spelt, and removed again; the
// user's own custom actions of Xfce's file manager survive both.

#include "platform/desktop_integration.h"
#include "platform/posix/desktop_entry.h"

#include "support/desktop_home.h"
#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::contentOf;
using testing_support::DesktopHome;

namespace {

// The blank in the folder name makes every writer quote the path.
const fs::path kProgram = "/opt/My Programs/norvaneserv.exe";

// What desktop-file-validate says, or nullopt when it is not installed.
std::optional<std::string> validationErrors(const fs::path& file)
{
    // command -v exits non-zero when the tool is absent, and nullopt then makes the callers skip
    // validation rather than fail.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        return std::nullopt;
    // 2>&1 puts the tool's complaints on either stream into the output, so an empty string means
    // the file passed.
    const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        // fgets reads at most 511 bytes a time, and longer lines arrive in pieces that concatenate
        // back.
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    return output;
}

std::string execOf(const fs::path& file)
{
    // operator[] on the returned map gives an empty string when the entry has no Exec key.
    return desktopEntryKeys(contentOf(file))["Exec"];
}

bool executable(const fs::path& file)
{
    struct stat st {};
    // Only the owner's execute bit is checked, the bit a file manager needs on a file the user
    // owns.
    return ::stat(file.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

}  // namespace

// desktopExecArgument must quote each path so that execArguments returns it as exactly one word.
// The paths carry blanks, quotes, backslashes, $ and backticks, % (which must not become a field
// code), newline and tab, and # ; | &. The " %f" appended has no value and drops out.
TEST(DesktopExecArgument, GivesEveryPathBackAsOneArgument)
{
    for (const std::string path :
         {"/opt/norvane/norvaneserv.exe", "/home/a b/norvane/x.exe", "/home/it's/x.exe", "/home/\"quoted\"/x.exe",
          "/home/back\\slash/x.exe", "/home/$HOME/x.exe", "/home/`id`/x.exe", "/home/100%/%f.exe",
          "/home/line\nbreak\ttab/x.exe", "/home/#hash;semi|pipe&amp/x.exe"}) {
        const auto arguments = execArguments(desktopExecArgument(path) + " %f", {});
        ASSERT_TRUE(arguments) << path;
        EXPECT_EQ(*arguments, std::vector<std::string>{path});
    }
}

TEST(DesktopIntegration, TheAutostartEntryIsWrittenValidAndRemoved)
{
    DesktopHome home;
    const fs::path scanner = "/home/me/.local/share/norvane/norvaneantimalware.exe";
    // setSessionAutostart reports a failure, so false here means it succeeded.
    ASSERT_FALSE(setSessionAutostart(true, scanner));
    const fs::path entry = home.config() / "autostart" / "norvane-antimalware.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    // The Exec line read back must give the scanner's path as its only word.
    EXPECT_EQ(execArguments(execOf(entry), {}), std::vector<std::string>{scanner.string()});
    EXPECT_EQ(desktopEntryKeys(contentOf(entry))["Type"], "Application");
    if (auto errors = validationErrors(entry)) {
        EXPECT_EQ(*errors, "");
    }
    ASSERT_FALSE(setSessionAutostart(false, scanner));
    EXPECT_FALSE(fs::exists(entry));
    // The second removal finds no entry and must still report no failure.
    EXPECT_FALSE(setSessionAutostart(false, scanner)) << "removing what is not there is no failure";
}

TEST(DesktopIntegration, EveryFileManagerGetsItsActionAndLosesItAgain)
{
    DesktopHome home;
    ASSERT_FALSE(setFolderActions(true, kProgram));
    // folderActionFiles names where each file manager's action lives; the expectations fix those
    // paths under the data and config folders.
    const auto files = folderActionFiles();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->desktopEntry, home.data() / "applications" / "norvane-scan-folder.desktop");
    EXPECT_EQ(files->serviceMenu, home.data() / "kio" / "servicemenus" / "norvane-scan-folder.desktop");
    EXPECT_EQ(files->script, home.data() / "nautilus" / "scripts" / "Scan with Norvane Anti Malware");
    EXPECT_EQ(files->customActions, home.config() / "Thunar" / "uca.xml");

    // The desktop entry for folders: a valid entry that only opens folders.
    const auto entry = desktopEntryKeys(contentOf(files->desktopEntry));
    // desktopEntryString decodes the value's string escapes before the comparison.
    EXPECT_EQ(desktopEntryString(entry.at("Name")), "Scan with Norvane Anti Malware");
    // MimeType is a ';'-terminated list holding only the folder type.
    EXPECT_EQ(entry.at("MimeType"), "inode/directory;");
    EXPECT_EQ(execArguments(entry.at("Exec"), {}), std::vector<std::string>{kProgram.string()});
    if (auto errors = validationErrors(files->desktopEntry)) {
        EXPECT_EQ(*errors, "");
    }
    // KDE's service menu: the action in its own group; it must be executable.
    const std::string menu = contentOf(files->serviceMenu);
    EXPECT_NE(menu.find("X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"), std::string::npos);
    EXPECT_NE(menu.find("[Desktop Action scanFolder]\nName=Scan with Norvane Anti Malware\n"), std::string::npos);
    // The service menu quotes the program in double quotes, followed by %f, on its own line.
    EXPECT_NE(menu.find("Exec=\"" + kProgram.string() + "\" %f\n"), std::string::npos);
    EXPECT_TRUE(executable(files->serviceMenu));
    // GNOME's script, executable.
    EXPECT_TRUE(executable(files->script));
    // The script holds the program as a single-quoted shell assignment.
    EXPECT_NE(contentOf(files->script).find("program='" + kProgram.string() + "'\n"), std::string::npos);
    // Xfce's custom action, on folders only.
    const std::string actions = contentOf(files->customActions);
    // Thunar's command quotes the program in single quotes; <directories/> is what offers the
    // action on folders.
    EXPECT_NE(actions.find("<command>'" + kProgram.string() + "' %f</command>"), std::string::npos) << actions;
    EXPECT_NE(actions.find("<directories/>"), std::string::npos) << actions;

    // After removal the three files of our own are gone, while uca.xml stays because it also holds
    // the user's actions, now without any trace of ours.
    ASSERT_FALSE(setFolderActions(false, kProgram));
    for (const fs::path& file : {files->desktopEntry, files->serviceMenu, files->script})
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(contentOf(files->customActions).find("norvane"), std::string::npos);
}

TEST(DesktopIntegration, TheUsersOwnCustomActionsStay)
{
    DesktopHome home;
    const fs::path file = home.config() / "Thunar" / "uca.xml";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n"
                           "<!-- mine -->\n"
                           "<action><icon>utilities-terminal</icon><name>Open Terminal Here</name>"
                           "<unique-id>1-1</unique-id><command>exo-open --launch TerminalEmulator</command>"
                           "<description></description><patterns>*</patterns><startup-notify/><directories/></action>\n"
                           "</actions>\n";
    // Ticked twice (the page's first opening writes again): one action of ours.
    ASSERT_FALSE(setFolderActions(true, kProgram));
    // A second call must replace our action, not add another one: find and rfind agreeing means
    // the id occurs at most once, and the next check shows that it occurs.
    ASSERT_FALSE(setFolderActions(true, kProgram));
    std::string actions = contentOf(file);
    EXPECT_NE(actions.find("<name>Open Terminal Here</name>"), std::string::npos);
    EXPECT_NE(actions.find("<!-- mine -->"), std::string::npos);
    EXPECT_EQ(actions.find("norvane-scan-folder"), actions.rfind("norvane-scan-folder")) << actions;
    EXPECT_NE(actions.find("norvane-scan-folder"), std::string::npos);

    ASSERT_FALSE(setFolderActions(false, kProgram));
    actions = contentOf(file);
    EXPECT_NE(actions.find("<name>Open Terminal Here</name>"), std::string::npos);
    // The user's action keeps even its empty elements through both rewrites.
    EXPECT_NE(actions.find("<startup-notify/>"), std::string::npos);
    EXPECT_EQ(actions.find("norvane"), std::string::npos);
}

// Without an actions file of the user's own, the system's default one is
// where the user's file starts from: its actions stay offered.
TEST(DesktopIntegration, TheSystemsDefaultCustomActionsAreKept)
{
    DesktopHome home;
    // No uca.xml exists in the user's config, so the system's copy under systemConfig is where the
    // written file starts from.
    fs::create_directories(home.systemConfig() / "Thunar");
    std::ofstream(home.systemConfig() / "Thunar" / "uca.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions><action><name>Search</name>"
           "<unique-id>2-2</unique-id><command>catfish --path=%f</command><directories/></action></actions>\n";
    ASSERT_FALSE(setFolderActions(true, kProgram));
    const std::string actions = contentOf(home.config() / "Thunar" / "uca.xml");
    EXPECT_NE(actions.find("<name>Search</name>"), std::string::npos);
    // The default Search action and ours are both in the user's file.
    EXPECT_NE(actions.find("norvane-scan-folder"), std::string::npos);
}

TEST(DesktopIntegration, AnActionsFileThatIsNoListIsLeftAsItIs)
{
    DesktopHome home;
    const fs::path file = home.config() / "Thunar" / "uca.xml";
    fs::create_directories(file.parent_path());
    const std::string broken = "<actions><action><name>half written";
    std::ofstream(file) << broken;
    // The unfinished XML is not a list of actions, so the call reports a failure naming that file
    // as its target and leaves its bytes untouched.
    const auto failure = setFolderActions(true, kProgram);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->target, file.string());
    EXPECT_EQ(contentOf(file), broken);
    // The other file managers got theirs all the same.
    EXPECT_TRUE(fs::exists(folderActionFiles()->desktopEntry));
}

TEST(DesktopIntegration, ALinkPlantedAtAnEntrysNameIsReplacedNotWrittenThrough)
{
    DesktopHome home;
    const fs::path victim = home.root() / "victim.txt";
    std::ofstream(victim) << "not to be written";
    const fs::path entry = home.config() / "autostart" / "norvane-antimalware.desktop";
    fs::create_directories(entry.parent_path());
    // The entry's name is a link to a file outside the config folder.
    fs::create_symlink(victim, entry);
    ASSERT_FALSE(setSessionAutostart(true, kProgram));
    // The entry is written as a file of its own in place of the link, and the linked file keeps
    // its content.
    EXPECT_FALSE(fs::is_symlink(entry));
    EXPECT_EQ(contentOf(victim), "not to be written");
}

TEST(DesktopIntegration, WithoutAHomeNothingIsWrittenAndThatIsSaid)
{
    testing_support::ScopedEnvironment home("HOME", "");
    testing_support::ScopedEnvironment config("XDG_CONFIG_HOME", "");
    testing_support::ScopedEnvironment data("XDG_DATA_HOME", "");
    // With HOME and both XDG folders empty no location can be derived, and each call must report a
    // failure rather than write somewhere.
    EXPECT_TRUE(setSessionAutostart(true, kProgram));
    EXPECT_TRUE(setFolderActions(true, kProgram));
}
