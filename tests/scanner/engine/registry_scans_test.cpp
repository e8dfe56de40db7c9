/*
 * Tests RegistryScans over a temporary registry: Run values, the startup folder inside the prefix,
 * XDG autostart entries, and class server keys, along with the valuetopath and autostart-record
 * helpers. The fixture points XDG_CONFIG_HOME, XDG_CONFIG_DIRS and WINEPREFIX into the temp tree,
 * sets USER, and works offline so unknown files are only counted. Each List10 record names where
 * an entry came from, and entryFiles holds the files found, in the order they are found.
 */
#include "scanner/engine/registry_scans.h"
#include "scanner/shell/settings_store.h"
#include "support/digest_text.h"
#include "support/scan_loop_fixture.h"
#include "support/scoped_environment.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace engine;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using testing_support::hexDigest;
using testing_support::ScopedEnvironment;
using testing_support::TempRegistry;

// The result keeps the dot of the first listed extension and four characters after it. ".exe"
// therefore keeps one following character, a blank where the closing quote stood, and ".js" keeps
// two: "run.js arg" gives "run.js a". "rundll32.exe" wins over the later .dll. A value with no
// listed extension keeps four characters, "c:\\t".
TEST(ValueToPath, CutsFourCharactersAfterTheFirstListedExtension)
{
    struct Case {
        const char* value;
        const char* path;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"\"C:\\Program Files\\App\\app.exe\" /min", "c:\\program files\\app\\app.exe "},
             {"  C:\\App\\App.EXE  ", "c:\\app\\app.exe"},
             {"rundll32.exe C:\\x\\lib.dll,Entry", "rundll32.exe "},
             {"C:\\scripts\\run.js arg", "c:\\scripts\\run.js a"},
             {"C:\\tools\\helper", "c:\\t"},
             {"", ""},
         })
        EXPECT_EQ(valuetopath(c.value), c.path) << c.value;
}

// autostartRecord joins the tag "XDG:AUTOSTART", the folder, the entry name and the program with
// '|'. The parser returns the name and program, and refuses records with another tag, such as a
// Run record.
TEST(AutostartRecords, RoundTripAndOtherRecordsAreNotTheirs)
{
    const std::string record = autostartRecord("C:\\home\\autostart", "app.desktop", "Z:\\usr\\bin\\app");
    EXPECT_EQ(record, "XDG:AUTOSTART|C:\\home\\autostart|app.desktop|Z:\\usr\\bin\\app");
    auto parsed = parseAutostartRecord(record);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->entryName, "app.desktop");
    EXPECT_EQ(parsed->program, "Z:\\usr\\bin\\app");
    EXPECT_FALSE(parseAutostartRecord("HKLM|Software\\x\\run|app|c:\\app.exe"));
}

namespace {

// The mixed-case key path is written under both HKLM and HKCU.
constexpr const char* kRun = "Software\\Microsoft\\windows\\currentversion\\run";

class RegistryScansTest : public testing_support::ScanLoopFixture<> {
protected:
    // USER takes part in the startup folder path inside the prefix, so the fixture sets it. The
    // XDG and prefix variables point into the temp tree.
    RegistryScansTest()
        : configHome_("XDG_CONFIG_HOME", (temp_.path() / "config").string()),
          configDirs_("XDG_CONFIG_DIRS", (temp_.path() / "xdg").string()),
          wine_("WINEPREFIX", (temp_.path() / "wine").string()), user_("USER", "alice"), scans_(loop_, view_)
    {
        lookup_.connected = false;
        loop_.isOnline = false;
    }

    // Creates the key if it is missing and writes one value. A failed ASSERT here leaves only this
    // helper, not the calling test.
    static void set(platform::HKEY root, const std::string& key, const std::string& name, const std::string& text,
                    std::uint32_t type = platform::REG_SZ)
    {
        platform::HKEY open{};
        ASSERT_EQ(platform::RegCreateKeyExA(root, key, platform::KEY_ALL_ACCESS, &open), 0);
        ASSERT_EQ(platform::RegSetValueExA(open, name, type, text.data(), static_cast<std::uint32_t>(text.size())), 0);
        platform::RegCloseKey(open);
    }
    static bool keyExists(platform::HKEY root, const std::string& key)
    {
        platform::HKEY open{};
        if (platform::RegOpenKeyExA(root, key, platform::KEY_READ, &open) != 0)
            return false;
        platform::RegCloseKey(open);
        return true;
    }

    TempRegistry registry_;
    ScopedEnvironment configHome_, configDirs_, wine_, user_;
    RegistryScans scans_;
};

}  // namespace

// HKLM values come before HKCU. The empty file, the missing file and the REG_EXPAND_SZ value add
// no entry. Each List10 record is root|key|name|path.
TEST_F(RegistryScansTest, RunValuesInLocationOrderMissingAndEmptyFilesAddNothing)
{
    temp_.write("Program Files/App/app.exe", "app");
    temp_.write("tools/empty.exe", "");
    temp_.write("user.exe", "user");
    set(HKEY_CURRENT_USER, kRun, "user", "C:\\user.exe");
    set(HKEY_LOCAL_MACHINE, kRun, "app", "\"C:\\Program Files\\App\\app.exe\" /min");
    set(HKEY_LOCAL_MACHINE, kRun, "empty", "C:\\tools\\empty.exe");
    set(HKEY_LOCAL_MACHINE, kRun, "missing", "C:\\tools\\missing.exe");
    set(HKEY_LOCAL_MACHINE, kRun, "expandable", "%SystemRoot%\\user.exe", platform::REG_EXPAND_SZ);
    scans_.searchprogramfilespath();
    EXPECT_EQ(scans_.entryFiles, (std::vector<std::string>{"c:\\program files\\app\\app.exe ", "c:\\user.exe"}));
    EXPECT_EQ(scans_.List10,
              (std::vector<std::string>{std::string("HKLM|") + kRun + "|app|c:\\program files\\app\\app.exe ",
                                        std::string("HKCU|") + kRun + "|user|c:\\user.exe"}));
    EXPECT_FALSE(fs::exists(temp_.path() / "tools/missing.exe"));
    // The path keeps its trailing blank in the lookup item, and the file
    // behind it is still hashed and looked up.
    ASSERT_EQ(loop_.List1.size(), 2u);
    // The lookup item holds the path with its trailing blank, then the file's digest, and ends
    // with the registry location followed by 'r'.
    EXPECT_NE(loop_.List1.items()[0].find("<c:\\program files\\app\\app.exe <"), std::string::npos)
        << loop_.List1.items()[0];
    EXPECT_NE(loop_.List1.items()[0].find(hexDigest("app")), std::string::npos);
    EXPECT_TRUE(
        loop_.List1.items()[0].ends_with(std::string("<HKLM\\") + kRun + "\\app\\c:\\program files\\app\\app.exe <r"));
    EXPECT_EQ(loop_.counters.runUnknown, 2);
}

// The same file reached by two values, one in upper case with an argument, is checked once per
// value: two rows, two runThreats, and two in the SystemRegistry area.
TEST_F(RegistryScansTest, TheSameFileFromTwoRunValuesIsCheckedTwice)
{
    temp_.write("bad.exe", "bad");
    lists_.threatSigs.assign(hexDigest("bad"));
    set(HKEY_LOCAL_MACHINE, kRun, "one", "C:\\bad.exe");
    set(HKEY_CURRENT_USER, kRun, "two", "C:\\BAD.EXE -x");
    scans_.searchprogramfilespath();
    EXPECT_EQ(loop_.view3.size(), 2u);
    EXPECT_EQ(loop_.counters.runThreats, 2);
    EXPECT_EQ(view_.areas[ScanArea::SystemRegistry], 2);
}

// Run values come first, then the startup folder's files sorted by name, hidden ones included and
// subfolders skipped, then the autostart programs that exist. gone.desktop names a missing program
// and adds nothing. Run paths are lower-cased, while startup-folder paths keep their case.
TEST_F(RegistryScansTest, StartupFolderAndAutostartProgramsFollowTheRunValues)
{
    temp_.write("run.exe", "run");
    set(HKEY_LOCAL_MACHINE, kRun, "run", "C:\\run.exe");
    const std::string startup = "wine/drive_c/users/alice/Start Menu/Programs/Startup/";
    temp_.write(startup + "tray.lnk", "link");
    temp_.write(startup + ".hidden", "hidden");
    fs::create_directories(temp_.path() / startup / "folder");
    const fs::path agent = temp_.write("opt/agent", "agent");
    temp_.write("config/autostart/agent.desktop", "[Desktop Entry]\nExec=" + agent.string() + " --tray\n");
    temp_.write("xdg/autostart/gone.desktop", "[Desktop Entry]\nExec=/nowhere/gone\n");

    scans_.searchprogramfilespath();
    const std::string folder = "C:\\wine\\drive_c\\users\\alice\\Start Menu\\Programs\\Startup\\";
    EXPECT_EQ(scans_.entryFiles,
              (std::vector<std::string>{"c:\\run.exe", folder + ".hidden", folder + "tray.lnk", "C:\\opt\\agent"}));
    ASSERT_EQ(scans_.List10.size(), 4u);
    // A startup-folder file has no registry location, so its record is empty.
    EXPECT_EQ(scans_.List10[1], "");
    EXPECT_EQ(scans_.List10[3], "XDG:AUTOSTART|C:\\config\\autostart|agent.desktop|C:\\opt\\agent");
}

// A threat behind a shell wrapper is found, and a planted pipe or device
// entry neither blocks nor swells the scan: it is one of the scan's errors.
TEST_F(RegistryScansTest, AutostartWrappersAreSeenThroughAndPlantedEntriesReported)
{
    const fs::path shell = temp_.write("bin/sh", "shell");
    const fs::path evil = temp_.write("opt/evil.exe", "evil");
    lists_.threatSigs.assign(hexDigest("evil"));
    temp_.write("config/autostart/agent.desktop",
                "[Desktop Entry]\nExec=/nowhere/decoy\nExec=" + shell.string() + " -c \"" + evil.string()
                    + " --daemon\"\n");
    // A FIFO and a link to /dev/zero sit among the autostart entries. Both must be reported
    // through loop_.unreadable, in Windows form, instead of being read.
    ASSERT_EQ(::mkfifo((temp_.path() / "config/autostart/pipe.desktop").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", temp_.path() / "config/autostart/zero.desktop");
    std::vector<std::string> errors;
    loop_.unreadable = [&](const std::string& path) { errors.push_back(path); };

    scans_.searchprogramfilespath();
    // The Exec naming a missing program adds nothing. The shell and the program quoted after -c
    // are both taken, and the record names the quoted program.
    EXPECT_EQ(scans_.entryFiles, (std::vector<std::string>{"C:\\bin\\sh", "C:\\opt\\evil.exe"}));
    EXPECT_EQ(scans_.List10[1], "XDG:AUTOSTART|C:\\config\\autostart|agent.desktop|C:\\opt\\evil.exe");
    EXPECT_EQ(loop_.counters.runThreats, 1);
    EXPECT_EQ(errors,
              (std::vector<std::string>{"C:\\config\\autostart\\pipe.desktop", "C:\\config\\autostart\\zero.desktop"}));
}

// With threatfound set to "3", the threat class's InprocServer32 subkey is deleted, while its
// CLSID key and the file itself stay. The quoted good.dll is read but left alone. The expandable
// and missing servers add nothing, and a class without a server key is ignored. Records name the
// class key, not the server subkey.
TEST_F(RegistryScansTest, AClassThreatLosesItsServerKeyWhateverThePolicy)
{
    temp_.write("bad.dll", "bad");
    temp_.write("good.dll", "good");
    lists_.threatSigs.assign(hexDigest("bad"));
    lists_.cleanSigs.assign(hexDigest("good"));
    ASSERT_TRUE(
        shell::RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\norvane\\norvane anti malware scanner", "threatfound", "3"));
    set(HKEY_CLASSES_ROOT, "CLSID\\{B}\\InprocServer32", "", "C:\\bad.dll");
    set(HKEY_CLASSES_ROOT, "CLSID\\{G}\\InprocServer32", "", "\"C:\\good.dll\"");
    set(HKEY_CLASSES_ROOT, "CLSID\\{E}\\InprocServer32", "", "%SystemRoot%\\bad.dll", platform::REG_EXPAND_SZ);
    set(HKEY_CLASSES_ROOT, "CLSID\\{M}\\InprocServer32", "", "C:\\missing.dll");
    set(HKEY_CLASSES_ROOT, "CLSID\\{N}", "", "no server");

    scans_.searchprogramfilesinclsid();
    EXPECT_EQ(scans_.entryFiles, (std::vector<std::string>{"c:\\bad.dll", "c:\\good.dll"}));
    EXPECT_EQ(scans_.List10, (std::vector<std::string>{"HKCR|CLSID\\{B}", "HKCR|CLSID\\{G}"}));
    EXPECT_EQ(loop_.counters.classThreats, 1);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, "CLSID\\{B}\\InprocServer32"));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "CLSID\\{B}"));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "CLSID\\{G}\\InprocServer32"));
    EXPECT_TRUE(fs::exists(temp_.path() / "bad.dll"));
}

TEST_F(RegistryScansTest, ClassItemsCarryNoVersionFieldsAndTheirKey)
{
    temp_.write("x.dll", "x");
    set(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", "", "C:\\x.dll");
    scans_.searchprogramfilesinclsid();
    ASSERT_EQ(loop_.List1.size(), 1u);
    const std::string item = loop_.List1.items()[0];
    // Class items carry an empty version and the unknown company and product, and end with the
    // HKCR class key and 'c'.
    EXPECT_TRUE(item.starts_with("x.dll<unknown company<unknown product<<1<")) << item;
    EXPECT_TRUE(item.ends_with("<HKCR\\CLSID\\{X}<c")) << item;
}
