/*
 * Runs norvane-reg as a separate program against a temporary registry store and checks its status,
 * output and messages: 2 and the usage for a wrong call, 1 for a failed operation, 0 for success.
 * Values are set and read back through the tool, and also written straight through the platform
 * registry calls, to check how the tool prints them. Export and import use REGEDIT4 text. Damaged,
 * busy or read-only stores and names an export could not carry must be refused with a message
 * naming the cause. Each test creates a TempRegistry before its first run.
 */
#include "platform/registry.h"
#include "scanner/shell/settings.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;
using testing_support::TempFolder;
using testing_support::TempRegistry;
using testing_support::ToolRun;

namespace {

// Runs the tool as built, with this process's environment and so its
// temporary store.
ToolRun tool(const std::vector<std::string>& args)
{
    TempFolder output;
    return testing_support::runTool(output, "norvane-reg", args);
}

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(NorvaneReg, WrongArgumentsShowTheUsage)
{
    TempRegistry registry;
    ToolRun help = tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.out, "Usage: norvane-reg"));
    // Four wrong calls: no command, get without a value name, an unknown command, export with two
    // arguments. Their sizes are 0, 2, 1 and 3, so the size printed on failure tells which one
    // failed.
    for (auto args :
         std::vector<std::vector<std::string>>{{}, {"get", "HKLM\\x"}, {"frobnicate"}, {"export", "a", "b"}}) {
        ToolRun run = tool(args);
        EXPECT_EQ(run.exitCode, 2) << args.size();
        EXPECT_TRUE(contains(run.err, "Usage: norvane-reg"));
    }
}

TEST(NorvaneReg, SetGetAndDelete)
{
    TempRegistry registry;
    EXPECT_EQ(tool({"set", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme", "name", "hello world"}).exitCode, 0);
    // Hive, key and value names match whatever their case: the value set under
    // HKEY_LOCAL_MACHINE\SOFTWARE\Acme as "name" is read back as hklm\software\ACME "NAME".
    ToolRun get = tool({"get", "hklm\\software\\ACME", "NAME"});
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(get.out, "hello world\n");

    HKEY key{};
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // A four-byte REG_DWORD with bytes 02 01 00 00; the tool prints it in decimal as 2 + 1×256 =
    // 258.
    ASSERT_EQ(RegSetValueExA(key, "count", REG_DWORD, "\x02\x01\x00\x00", 4), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(tool({"get", "HKLM\\SOFTWARE\\Acme", "count"}).out, "258\n");

    ToolRun missing = tool({"get", "HKLM\\SOFTWARE\\Acme", "absent"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.err, "no such value")) << missing.err;
    // HKEY_CURRENT_CONFIG is not a hive the tool accepts, so it fails with status 1 rather than 2,
    // because the call itself is well formed.
    ToolRun hive = tool({"get", "HKEY_CURRENT_CONFIG\\x", "v"});
    EXPECT_EQ(hive.exitCode, 1);
    EXPECT_TRUE(contains(hive.err, "unknown hive")) << hive.err;

    EXPECT_EQ(tool({"delete", "HKLM\\SOFTWARE\\Acme", "count"}).exitCode, 0);
    // The value is already gone, so a second delete fails.
    EXPECT_EQ(tool({"delete", "HKLM\\SOFTWARE\\Acme", "count"}).exitCode, 1);
    // The bare hive cannot be deleted, but the SOFTWARE key can, and the Acme key and its "name"
    // value go with it, as the last read shows.
    EXPECT_EQ(tool({"delete", "HKLM"}).exitCode, 1);
    EXPECT_EQ(tool({"delete", "HKLM\\SOFTWARE"}).exitCode, 0);
    EXPECT_EQ(tool({"get", "HKLM\\SOFTWARE\\Acme", "name"}).exitCode, 1);
}

TEST(NorvaneReg, ExportShowsTheScannerSettings)
{
    TempRegistry registry;
    ASSERT_TRUE(shell::writeSetting(shell::Setting::Language, "english.ini"));
    ASSERT_TRUE(shell::writeSetting(shell::Setting::ThreatFound, "2"));
    ToolRun run = tool({"export"});
    EXPECT_EQ(run.exitCode, 0);
    // The export opens with the REGEDIT4 header and a blank line, then the hive's own section.
    EXPECT_TRUE(contains(run.out, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n"));
    EXPECT_TRUE(contains(run.out,
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\norvane\\norvane anti malware scanner]\n"
                         "\"language\"=\"english.ini\"\n"
                         "\"threatfound\"=\"2\"\n"))
        << run.out;
}

TEST(NorvaneReg, ImportIsAllOrNothing)
{
    TempRegistry registry;
    TempFolder temp;
    fs::path good = temp.write("good.reg", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\"v\"=\"1\"\r\n");
    fs::path bad = temp.write("bad.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\B]\n\"v\"=dword:xyz\n");

    ToolRun failed = tool({"import", bad.string()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(contains(failed.err, bad.string() + ":3:")) << failed.err;
    EXPECT_EQ(tool({"get", "HKCU\\Software\\B", "v"}).exitCode, 1);

    EXPECT_EQ(tool({"import", good.string()}).exitCode, 0);
    EXPECT_EQ(tool({"get", "HKCU\\Software\\A", "v"}).out, "1\n");
    // The key is asked for in other letter case, but the export prints the case it was stored with
    // and ends in a blank line.
    EXPECT_EQ(tool({"export", "HKCU\\software\\a"}).out,
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"v\"=\"1\"\n\n");
    EXPECT_EQ(tool({"import", (temp.path() / "absent.reg").string()}).exitCode, 1);
}

TEST(NorvaneReg, AReadOnlyHiveRefusesTheChange)
{
    // With "HKLM" given to TempRegistry, a set under HKLM must fail with access denied, while HKCU
    // still takes writes.
    TempRegistry registry("HKLM");
    ToolRun run = tool({"set", "HKLM\\SOFTWARE\\Acme", "v", "x"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "access denied")) << run.err;
    EXPECT_EQ(tool({"set", "HKCU\\Software\\Acme", "v", "x"}).exitCode, 0);
}

TEST(NorvaneReg, NamesThatAnExportCouldNotCarryAreRefused)
{
    TempRegistry registry;
    // A newline in a value name could not be carried by a line-based export, so the set is
    // refused; the message quotes the key and the name.
    ToolRun value = tool({"set", "HKCU\\Software\\Acme", "two\nlines", "x"});
    EXPECT_EQ(value.exitCode, 1);
    EXPECT_TRUE(contains(value.err, "HKCU\\Software\\Acme \"two\nlines\": the name is not allowed")) << value.err;
    // A key name of 256 characters is refused the same way; the export below must hold neither
    // name, so nothing was partly written.
    ToolRun key = tool({"set", "HKCU\\Software\\" + std::string(256, 'k'), "v", "x"});
    EXPECT_EQ(key.exitCode, 1);
    EXPECT_TRUE(contains(key.err, "the name is not allowed")) << key.err;
    ToolRun exported = tool({"export"});
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_FALSE(contains(exported.out, "two")) << exported.out;
    EXPECT_FALSE(contains(exported.out, "kkk")) << exported.out;
}

TEST(NorvaneReg, ADamagedStoreIsNamedNotTheImportFile)
{
    TempRegistry registry;
    // Fills the store file with 8192 'x' bytes, so it is no longer a database. The import must
    // blame the store, not the .reg file, and say nothing was imported; a read reports the damage
    // too.
    std::ofstream(registry.file(), std::ios::binary) << std::string(8192, 'x');
    TempFolder temp;
    fs::path good = temp.write("good.reg", "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\A]\n\"v\"=\"1\"\n");

    ToolRun imported = tool({"import", good.string()});
    EXPECT_EQ(imported.exitCode, 1);
    EXPECT_EQ(imported.err, "norvane-reg: the registry store is damaged (nothing was imported)\n");
    ToolRun get = tool({"get", "HKCU\\Software\\A", "v"});
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_TRUE(contains(get.err, "the registry store is damaged")) << get.err;
}

TEST(NorvaneReg, ABusyStoreIsWaitedForOnceAndNamedBusy)
{
    TempRegistry registry;
    ASSERT_EQ(tool({"set", "HKCU\\Software\\A", "v", "old"}).exitCode, 0);
    // Another program in the middle of a change.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(registry.file().c_str(), &other), SQLITE_OK);
    // In SQLite, BEGIN IMMEDIATE takes the write lock at once and holds it until the transaction
    // ends, so another writer finds the store busy.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The set fails with status 1 and the busy message; a read in the same state still returns the
    // old value.
    ToolRun set = tool({"set", "HKCU\\Software\\A", "v", "new"});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_EQ(set.err, "norvane-reg: HKCU\\Software\\A: the registry store is busy: another program is changing it\n");
    // Readers do not wait for a writer.
    EXPECT_EQ(tool({"get", "HKCU\\Software\\A", "v"}).out, "old\n");

    // Rolling back and closing releases the lock, so the same set now succeeds and the new value
    // is read back.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(tool({"set", "HKCU\\Software\\A", "v", "new"}).exitCode, 0);
    EXPECT_EQ(tool({"get", "HKCU\\Software\\A", "v"}).out, "new\n");
}
