/*
 * Tests a registry that answers Windows Reg* calls from a SQLite store, along with its REGEDIT4
 * export, import and rooted key parsing. Every test makes a TempRegistry. The helpers wrap open,
 * set, query and enumerate, so a test reads as keys and values. exported() takes the whole store
 * as text, and "nothing changed" is checked by comparing two exports. Some tests close the
 * registry and edit, damage or share the store file directly through sqlite3, fork writers, or
 * change user, to check damage reports, concurrent writes and read-only access.
 */
#include "platform/registry.h"
#include "support/file_contents.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testing_support::TempRegistry;

namespace {

// Creates a key, failing the test when that is refused.
HKEY create(HKEY root, std::string_view path)
{
    HKEY key{};
    // EXPECT, not ASSERT: a refused create fails the test but the caller still goes on with the
    // key it gets back.
    EXPECT_EQ(RegCreateKeyExA(root, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS) << path;
    return key;
}

void setValue(HKEY root, std::string_view path, std::string_view name, std::uint32_t type, std::string_view data)
{
    HKEY key = create(root, path);
    // The data's exact length is passed, so embedded and trailing zeros are stored as given.
    EXPECT_EQ(RegSetValueExA(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

// rc holds the first failing code; when the open fails, type stays REG_NONE and data stays empty.
struct Read {
    std::int32_t rc = ERROR_SUCCESS;
    std::uint32_t type = REG_NONE;
    std::string data;
};

Read readValue(HKEY root, std::string_view path, std::string_view name)
{
    Read result;
    HKEY key{};
    result.rc = RegOpenKeyExA(root, path, KEY_READ, &key);
    if (result.rc != ERROR_SUCCESS)
        return result;
    std::uint32_t size = 0;
    // A query with no buffer asks only for the size; the data is then read into a string of that
    // size.
    result.rc = RegQueryValueExA(key, name, &result.type, nullptr, &size);
    if (result.rc == ERROR_SUCCESS) {
        result.data.resize(size);
        result.rc = RegQueryValueExA(key, name, &result.type, result.data.data(), &size);
    }
    RegCloseKey(key);
    return result;
}

std::vector<std::string> subkeys(HKEY root, std::string_view path)
{
    std::vector<std::string> names;
    HKEY key{};
    if (RegOpenKeyExA(root, path, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    std::string name;
    // Walks indexes from 0 until any code other than ERROR_SUCCESS, normally ERROR_NO_MORE_ITEMS.
    for (std::uint32_t i = 0; RegEnumKeyA(key, i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    RegCloseKey(key);
    return names;
}

std::vector<std::string> valueNames(HKEY root, std::string_view path)
{
    std::vector<std::string> names;
    HKEY key{};
    if (RegOpenKeyExA(root, path, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    std::string name;
    for (std::uint32_t i = 0; RegEnumValueA(key, i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    RegCloseKey(key);
    return names;
}

// Runs SQL on a store behind the registry's back, as another program could
// have left it.
void runOnStore(const std::filesystem::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A key path of depth names below the hive.
std::string deepPath(std::size_t depth)
{
    // deepPath(3) gives "k\k\k": one name per level.
    std::string path = "k";
    for (std::size_t i = 1; i < depth; ++i)
        path += "\\k";
    return path;
}

std::string exported()
{
    std::string text;
    // The one-argument export covers the whole store, so two calls compare all hives.
    EXPECT_EQ(exportRegistry(text), ERROR_SUCCESS);
    return text;
}

}  // namespace

TEST(Registry, NamesAreFoundWithoutRegardToCaseAndKeepTheirFirstSpelling)
{
    TempRegistry registry;
    setValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Tool", "Language", REG_SZ, "english.ini");
    // Other spellings reach the same key and value: the data becomes Italy.ini, but the names keep
    // their first spelling, as the listings below show.
    setValue(HKEY_LOCAL_MACHINE, "software\\ACME\\tool", "LANGUAGE", REG_SZ, "Italy.ini");

    Read read = readValue(HKEY_LOCAL_MACHINE, "Software\\acme\\TOOL", "language");
    EXPECT_EQ(read.rc, ERROR_SUCCESS);
    EXPECT_EQ(read.data, "Italy.ini");
    EXPECT_EQ(subkeys(HKEY_LOCAL_MACHINE, "SOFTWARE"), std::vector<std::string>{"Acme"});
    EXPECT_EQ(subkeys(HKEY_LOCAL_MACHINE, "software\\acme"), std::vector<std::string>{"Tool"});
    EXPECT_EQ(valueNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Tool"), std::vector<std::string>{"Language"});
}

TEST(Registry, ValuesKeepTheirTypeAndExactBytes)
{
    TempRegistry registry;
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string data;
    } cases[] = {
        {"text without zero", REG_SZ, "abc"},
        {"text with zero", REG_SZ, std::string("abc\0", 4)},
        {"empty text", REG_SZ, ""},
        {"dword", REG_DWORD, std::string("\x02\x01\x00\x00", 4)},
        {"binary", REG_BINARY, std::string("\x00\xff\x10\x00", 4)},
        {"expandable", REG_EXPAND_SZ, std::string("%SystemRoot%\0", 13)},
        {"multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
        {"", REG_SZ, "the default value"},
        {"odd type", 0x1234, "x"},
    };
    // All values are set before any is read, so a later set cannot hide a mix-up between names.
    for (const auto& c : cases)
        setValue(HKEY_CURRENT_USER, "Software\\Types", c.name, c.type, c.data);
    for (const auto& c : cases) {
        Read read = readValue(HKEY_CURRENT_USER, "Software\\Types", c.name);
        EXPECT_EQ(read.rc, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(read.type, c.type) << c.name;
        EXPECT_EQ(read.data, c.data) << c.name;
    }
}

TEST(Registry, SmallBufferReportsTheSizeNeeded)
{
    TempRegistry registry;
    setValue(HKEY_CURRENT_USER, "Software\\Sizes", "v", REG_SZ, "0123456789");
    HKEY key = create(HKEY_CURRENT_USER, "Software\\Sizes");
    char buffer[4] = {'x', 'x', 'x', 'x'};
    std::uint32_t size = sizeof buffer;
    // The 10-byte value does not fit 4 bytes: ERROR_MORE_DATA, with size set to the 10 needed.
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    // A buffer without a size pointer is an invalid argument.
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST(Registry, MissingThingsAndBadArgumentsGiveWindowsCodes)
{
    TempRegistry registry;
    setValue(HKEY_CURRENT_USER, "Software\\Present", "v", REG_SZ, "x");
    HKEY key{};
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Absent", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A path may not begin with a backslash, but may end with one, as the trailing-backslash read
    // below shows.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software\\Present", KEY_READ, &key), ERROR_BAD_PATHNAME);
    // A handle value the registry never gave out is refused.
    EXPECT_EQ(RegOpenKeyExA(HKEY{0x1234}, "", KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Present", "w").rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Present\\", "v").rc, ERROR_SUCCESS);

    key = create(HKEY_CURRENT_USER, "Software\\Present");
    EXPECT_EQ(RegDeleteValueA(key, "w"), ERROR_FILE_NOT_FOUND);
    std::string name;
    EXPECT_EQ(RegEnumKeyA(key, 0, name), ERROR_NO_MORE_ITEMS);
    // Index 1 lies past the single value "v".
    EXPECT_EQ(RegEnumValueA(key, 1, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A second close of one handle is refused.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Absent"), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, ClassesRootIsTheClassesKeyOfTheMachine)
{
    TempRegistry registry;
    setValue(HKEY_CLASSES_ROOT, "CLSID\\{1}\\InprocServer32", "", REG_SZ, "c:\\x.dll");
    // A value set under HKEY_CLASSES_ROOT is found under HKLM\SOFTWARE\Classes, with any case in
    // the path.
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\clsid\\{1}\\InprocServer32", "").data, "c:\\x.dll");
    EXPECT_EQ(subkeys(HKEY_CLASSES_ROOT, ""), std::vector<std::string>{"CLSID"});
}

TEST(Registry, SubkeysComeInNameOrderAndValuesInCreationOrder)
{
    TempRegistry registry;
    for (const char* name : {"b", "A", "_x", "c"})
        RegCloseKey(create(HKEY_USERS, std::string(".DEFAULT\\") + name));
    for (const char* name : {"zeta", "Alpha", "mid"})
        setValue(HKEY_USERS, ".DEFAULT", name, REG_SZ, "1");
    setValue(HKEY_USERS, ".DEFAULT", "ALPHA", REG_SZ, "2");

    // Order compares names in upper case: A, B, C, _X, and '_' (0x5F) comes after 'C' (0x43).
    // Plain byte order would put "_x" before "b".
    EXPECT_EQ(subkeys(HKEY_USERS, ".default"), (std::vector<std::string>{"A", "b", "c", "_x"}));
    // Values stay in the order first set; setting "ALPHA" changed Alpha's data but neither its
    // place nor its spelling.
    EXPECT_EQ(valueNames(HKEY_USERS, ".default"), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
}

TEST(Registry, DeleteKeyRefusesAKeyWithSubkeysAndDeleteTreeTakesEverything)
{
    TempRegistry registry;
    setValue(HKEY_CURRENT_USER, "Software\\Tree\\a\\b\\c", "v", REG_SZ, "deep");
    setValue(HKEY_CURRENT_USER, "Software\\Tree\\a", "v", REG_SZ, "top");
    setValue(HKEY_CURRENT_USER, "Software\\Sibling", "v", REG_SZ, "kept");

    // A key with subkeys is refused with ERROR_ACCESS_DENIED; the leaf c is deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree\\a"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree\\a\\b\\c"), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER, "Software\\Tree\\a\\b"), std::vector<std::string>{});

    setValue(HKEY_CURRENT_USER, "Software\\Tree\\a\\b\\c", "v", REG_SZ, "deep");
    // The tree goes with all its values and subkeys; its sibling stays.
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tree\\a"), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER, "Software\\Tree"), std::vector<std::string>{});
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Sibling", "v").data, "kept");

    // The empty subkey empties the open key and keeps it.
    setValue(HKEY_CURRENT_USER, "Software\\Tree\\x", "v", REG_SZ, "1");
    setValue(HKEY_CURRENT_USER, "Software\\Tree", "v", REG_SZ, "1");
    HKEY tree = create(HKEY_CURRENT_USER, "Software\\Tree");
    // With the empty subkey, the open key loses its values and subkeys but stays itself.
    EXPECT_EQ(RegDeleteTreeA(tree, ""), ERROR_SUCCESS);
    RegCloseKey(tree);
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER, "Software"), (std::vector<std::string>{"Sibling", "Tree"}));
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER, "Software\\Tree"), std::vector<std::string>{});
    // A hive root cannot be deleted, whether named by its predefined handle or by a handle opened
    // on it.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    HKEY root{};
    ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, "", KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(root, ""), ERROR_ACCESS_DENIED);
    RegCloseKey(root);
}

TEST(Registry, AnOpenKeyDeletedElsewhereReportsIt)
{
    TempRegistry registry;
    HKEY key = create(HKEY_CURRENT_USER, "Software\\Gone");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Gone"), ERROR_SUCCESS);
    // The handle outlives its key; a write through it reports ERROR_KEY_DELETED and does not bring
    // the key back.
    EXPECT_EQ(RegSetValueExA(key, "v", REG_SZ, "x", 1), ERROR_KEY_DELETED);
    RegCloseKey(key);
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER, "Software"), std::vector<std::string>{});
}

TEST(Registry, AKeyAllowsOnlyTheAccessItWasOpenedWith)
{
    TempRegistry registry;
    setValue(HKEY_CURRENT_USER, "Software\\Rights", "v", REG_SZ, "x");
    HKEY reader{};
    HKEY writer{};
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", KEY_READ, &reader), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", KEY_SET_VALUE, &writer), ERROR_SUCCESS);
    // A KEY_READ handle may not set, delete or create; a KEY_SET_VALUE handle may not query.
    EXPECT_EQ(RegSetValueExA(reader, "v", REG_SZ, "y", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "v"), ERROR_ACCESS_DENIED);
    HKEY child{};
    EXPECT_EQ(RegCreateKeyExA(reader, "child", KEY_READ, &child), ERROR_ACCESS_DENIED);
    std::uint32_t size = 0;
    EXPECT_EQ(RegQueryValueExA(writer, "v", nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(writer, "v", REG_SZ, "y", 1), ERROR_SUCCESS);
    RegCloseKey(reader);
    RegCloseKey(writer);
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Rights", "v").data, "y");
}

TEST(Registry, AReadOnlyHiveRefusesEveryWriteAndKeepsItsContent)
{
    TempRegistry registry;
    setValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\sub", "v", REG_SZ, "x");
    // After reopen with "HKLM", that hive refuses writes, as the rest of the test shows.
    registry.reopen("HKLM");
    std::string before = exported();

    HKEY key{};
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", KEY_READ, &key), ERROR_ACCESS_DENIED);
    // HKEY_CLASSES_ROOT lies in HKLM, so it is refused too.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "x", KEY_READ, &key), ERROR_ACCESS_DENIED);
    // Asking for write access to an existing key is refused even before anything is written.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", KEY_READ | KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\sub"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked"), ERROR_ACCESS_DENIED);
    // A set on the hive root itself is refused.
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "v", REG_SZ, "x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\sub", "v").data, "x");
    EXPECT_EQ(exported(), before);

    // Existing keys still open for reading, and other hives stay writable.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\locked", KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    setValue(HKEY_CURRENT_USER, "Software\\Free", "v", REG_SZ, "x");
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing)
{
    TempRegistry registry;  // a new store: both writers also create it at once
    constexpr int kWriters = 2;
    constexpr int kWrites = 150;
    // No connection may cross the fork.
    closeRegistry();
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kWrites; ++i) {
                // i % 10 spreads each writer's 150 writes over ten shared keys, so both writers
                // create and write the same keys.
                std::string path = "Software\\Shared\\k" + std::to_string(i % 10);
                // Names differ by writer and write, so any lost write shows in the count.
                std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
                HKEY key{};
                ok = ok && RegCreateKeyExA(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS
                    && RegSetValueExA(key, name, REG_SZ, name.data(), static_cast<std::uint32_t>(name.size()))
                        == ERROR_SUCCESS;
                RegCloseKey(key);
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::size_t values = 0;
    for (int k = 0; k < 10; ++k)
        values += valueNames(HKEY_CURRENT_USER, "Software\\Shared\\k" + std::to_string(k)).size();
    // 2 writers of 150 writes give 300 values across the ten keys.
    EXPECT_EQ(values, static_cast<std::size_t>(kWriters * kWrites));
    for (int writer = 0; writer < kWriters; ++writer) {
        std::string name = "w" + std::to_string(writer) + "_" + std::to_string(kWrites - 1);
        // Each writer's last write, i = 149, lands in k9.
        EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Shared\\k" + std::to_string((kWrites - 1) % 10), name).data,
                  name);
    }
}

TEST(RegistryText, ExportWritesRegedit4)
{
    TempRegistry registry;
    // The default value's trailing zero does not show in the quoted text.
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "", REG_SZ, std::string("default\0", 8));
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "path", REG_SZ, "C:\\Program Files\\\"Acme\"");
    // The bytes 02 01 00 00 read little-endian give dword:00000102.
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "count", REG_DWORD, std::string("\x02\x01\x00\x00", 4));
    // Thirty bytes wrap: 23 on the first line ending in a backslash, then 7 on a line indented by
    // two spaces.
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "raw", REG_BINARY, std::string(30, '\xab'));
    // Text holding a line break is written as hex(1) bytes, since a quoted line cannot carry it.
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "lines", REG_SZ, "a\r\nb");
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "multi", REG_MULTI_SZ, std::string("a\0\0", 3));
    // An empty key still gets its own section.
    RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Acme\\Empty"));

    std::string text;
    // The lower-case path finds the key, and the export uses the stored spelling.
    ASSERT_EQ(exportRegistry(HKEY_CURRENT_USER, "software\\acme", text), ERROR_SUCCESS);
    EXPECT_EQ(text,
              "REGEDIT4\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Acme]\n"
              "@=\"default\"\n"
              "\"path\"=\"C:\\\\Program Files\\\\\\\"Acme\\\"\"\n"
              "\"count\"=dword:00000102\n"
              "\"raw\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\n"
              "  ab,ab,ab,ab,ab,ab,ab\n"
              "\"lines\"=hex(1):61,0d,0a,62\n"
              "\"multi\"=hex(7):61,00,00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Acme\\Empty]\n"
              "\n");
    EXPECT_EQ(exportRegistry(HKEY_CURRENT_USER, "Software\\Absent", text), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryText, ExportThenImportRoundTrips)
{
    std::string text;
    {
        TempRegistry original;
        setValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\norvane\\norvane anti malware scanner", "language", REG_SZ,
                 "english.ini");
        setValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\norvane\\norvane anti malware scanner", "", REG_SZ,
                 std::string("x\0", 2));
        // A value name holding quotes and a backslash must survive the escaping.
        setValue(HKEY_CLASSES_ROOT, "CLSID\\{1}", "\"odd\\name\"", REG_EXPAND_SZ, std::string("%a%\0", 4));
        setValue(HKEY_CURRENT_USER, "Software\\Bytes", "all", REG_BINARY, std::string("\x00\x01\x7f\x80\xff", 5));
        // A dword of one byte is kept as one byte through export and import.
        setValue(HKEY_CURRENT_USER, "Software\\Bytes", "short dword", REG_DWORD, "\x01");
        setValue(HKEY_CURRENT_USER, "Software\\Bytes", "nul inside", REG_SZ, std::string("a\0b\0", 4));
        setValue(HKEY_USERS, ".DEFAULT\\Control Panel\\Desktop", "MenuShowDelay", REG_SZ, "1");
        text = exported();
    }
    TempRegistry copy;
    // A successful import returns no error.
    ASSERT_FALSE(importRegistry(text));
    EXPECT_EQ(exported(), text);
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Bytes", "all").data, std::string("\x00\x01\x7f\x80\xff", 5));
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Bytes", "short dword").data, "\x01");
    Read expandable = readValue(HKEY_CLASSES_ROOT, "clsid\\{1}", "\"odd\\name\"");
    EXPECT_EQ(expandable.type, static_cast<std::uint32_t>(REG_EXPAND_SZ));
    EXPECT_EQ(expandable.data, std::string("%a%\0", 4));
    // A quoted text comes back with its terminating zero.
    EXPECT_EQ(readValue(HKEY_USERS, ".DEFAULT\\Control Panel\\Desktop", "MenuShowDelay").data, std::string("1\0", 2));
}

TEST(RegistryText, ImportAppliesKeysValuesAndDeletions)
{
    TempRegistry registry;
    setValue(HKEY_CURRENT_USER, "Software\\Old\\deep", "v", REG_SZ, "x");
    setValue(HKEY_CURRENT_USER, "Software\\Keep", "gone", REG_SZ, "x");
    // Covers a UTF-8 byte order mark, CR LF lines, a comment, deleting a key, the short hive name
    // "hkcu", deleting a present and an absent value, blanks around "=", an upper-case DWORD, hex
    // continued on a second line, an empty hex(0) value and deleting an absent key.
    ASSERT_FALSE(importRegistry("\xEF\xBB\xBFREGEDIT4\r\n"
                                "; a comment\r\n"
                                "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
                                "[hkcu\\Software\\Keep]\r\n"
                                "\"gone\"=-\r\n"
                                "\"never there\"=-\r\n"
                                "\"dw\" = DWORD:FF\r\n"
                                "\"bin\"=hex:01, 02,\\\r\n"
                                "    03\r\n"
                                "\"none\"=hex(0):\r\n"
                                "[-HKEY_CURRENT_USER\\Software\\NeverThere]\r\n"));
    // Old is gone; deleting the absent NeverThere was no error.
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER, "Software"), std::vector<std::string>{"Keep"});
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER, "Software\\Keep"), (std::vector<std::string>{"dw", "bin", "none"}));
    // dword:FF is stored little-endian as ff 00 00 00.
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Keep", "dw").data, std::string("\xff\0\0\0", 4));
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Keep", "bin").data, "\x01\x02\x03");
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Keep", "none").type, static_cast<std::uint32_t>(REG_NONE));
}

TEST(RegistryText, BadImportNamesTheLineAndChangesNothing)
{
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"", 1, "REGEDIT4"},
        {"Windows Registry Editor Version 5.00\n", 1, "REGEDIT4"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\A]\n[HKEY_CURRENT_CONFIG\\x]\n", 3, "unknown hive"},
        {"REGEDIT4\n\"v\"=\"x\"\n", 2, "outside of a key"},
        {"REGEDIT4\n[HKCU\\Software\\A]\n\"v\"=dword:123456789\n", 3, "dword"},
        {"REGEDIT4\n[HKCU\\Software\\A]\n\"v\"=hex:01,2\n", 3, "\"2\""},
        {"REGEDIT4\n[HKCU\\Software\\A]\n\"v\"=\"open\n", 3, "closing quote"},
        {"REGEDIT4\n[HKCU\\Software\\A]\n\"v\"=\"a\\nb\"\n", 3, "backslash"},
        {"REGEDIT4\n[HKCU\\Software\\A]\n\"v\"=hex:01,\\\n", 3, "end of the text"},
        {"REGEDIT4\n[HKCU\\Software\\A]\njunk\n", 3, "neither"},
        {"REGEDIT4\n[HKCU\\Software\\A\n", 2, "]"},
        {"REGEDIT4\n[-HKEY_USERS]\n", 2, "whole hive"},
    };
    // Each case gets a fresh registry, and the export after the failed import must match the one
    // before.
    for (const auto& c : cases) {
        TempRegistry registry;
        std::string before = exported();
        auto error = importRegistry(c.text);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->line, c.line) << c.text;
        EXPECT_NE(error->message.find(c.message), std::string::npos) << c.text << " -> " << error->message;
        EXPECT_EQ(exported(), before) << c.text;
    }
}

TEST(RegistryText, ImportIntoAReadOnlyHiveIsRefusedWhole)
{
    // This registry starts with HKLM refusing writes.
    TempRegistry registry("HKLM");
    auto error = importRegistry("REGEDIT4\n"
                                "[HKEY_CURRENT_USER\\Software\\A]\n"
                                "\"v\"=\"x\"\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 4);
    EXPECT_NE(error->message.find("access denied"), std::string::npos) << error->message;
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER, ""), std::vector<std::string>{});
}

TEST(RegistryText, RootedKeyNames)
{
    struct Case {
        const char* text;
        std::optional<HKEY> root;
        const char* path;
    } cases[] = {
        {"HKLM\\Software\\x", HKEY_LOCAL_MACHINE, "Software\\x"},
        {"hkey_current_user\\a", HKEY_CURRENT_USER, "a"},
        {"Hku", HKEY_USERS, ""},
        {"HKEY_CLASSES_ROOT\\clsid\\", HKEY_CLASSES_ROOT, "clsid\\"},
        {"HKEY_CURRENT_CONFIG\\x", std::nullopt, ""},
        {"HKLMX\\a", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto key = parseRootedKey(c.text);
        ASSERT_EQ(key.has_value(), c.root.has_value()) << c.text;
        if (key) {
            EXPECT_EQ(key->root, *c.root) << c.text;
            EXPECT_EQ(key->path, c.path) << c.text;
        }
    }
}

TEST(Registry, NamesThatTextCannotCarryAreRefusedWhenSet)
{
    TempRegistry registry;
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "v", REG_SZ, "x");
    std::string before = exported();
    struct Case {
        std::string key;
        std::string value;
        std::int32_t rc;
    } cases[] = {
        {"Software\\line\nbreak", "", ERROR_BADKEY},
        {"Software\\carriage\rreturn", "", ERROR_BADKEY},
        {std::string("Software\\zero\0byte", 19), "", ERROR_BADKEY},
        {"Software\\" + std::string(256, 'n'), "", ERROR_BADKEY},
        {"Software\\Acme", "line\nbreak", ERROR_BADKEY},
        {"Software\\Acme", "carriage\rreturn", ERROR_BADKEY},
        {"Software\\Acme", std::string(16384, 'v'), ERROR_BADKEY},
        {"Software\\" + std::string(255, 'n'), std::string(16383, 'v'), ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.substr(0, 30) + " " + c.value.substr(0, 30));
        HKEY key{};
        std::int32_t rc = RegCreateKeyExA(HKEY_CURRENT_USER, c.key, KEY_ALL_ACCESS, &key);
        // The value is set only once its key exists, so rc is the first refusal.
        if (rc == ERROR_SUCCESS) {
            rc = RegSetValueExA(key, c.value, REG_SZ, "x", 1);
            RegCloseKey(key);
        }
        EXPECT_EQ(rc, c.rc);
    }
    // What was taken comes back through export and import.
    std::string text = exported();
    // Only the last case added anything, and names at both limits must round-trip.
    EXPECT_NE(text, before);
    TempRegistry copy;
    ASSERT_FALSE(importRegistry(text));
    EXPECT_EQ(exported(), text);
}

TEST(Registry, KeysLieAtMost512Deep)
{
    TempRegistry registry;
    HKEY key{};
    // A refused deep path leaves no partial chain behind.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, deepPath(10000), KEY_ALL_ACCESS, &key), ERROR_BADKEY);
    EXPECT_TRUE(subkeys(HKEY_CURRENT_USER, "").empty());
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, deepPath(513), KEY_ALL_ACCESS, &key), ERROR_BADKEY);
    RegCloseKey(create(HKEY_CURRENT_USER, deepPath(512)));
    // Below an open key the depth counts from the hive, not from the key.
    HKEY middle = create(HKEY_CURRENT_USER, deepPath(500));
    // 500 levels already, plus 13, gives 513, one past the limit; plus 12 gives exactly 512.
    EXPECT_EQ(RegCreateKeyExA(middle, deepPath(13), KEY_ALL_ACCESS, &key), ERROR_BADKEY);
    EXPECT_EQ(RegCreateKeyExA(middle, deepPath(12), KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    RegCloseKey(middle);
    // HKEY_CLASSES_ROOT begins two levels down, at SOFTWARE\Classes, so 511 more makes 513.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, deepPath(511), KEY_ALL_ACCESS, &key), ERROR_BADKEY);

    std::string text = exported();
    TempRegistry copy;
    ASSERT_FALSE(importRegistry(text));
    EXPECT_EQ(exported(), text);
}

TEST(RegistryText, ExportRefusesAStoreThatImportCouldNotRestore)
{
    const char* damage[] = {
        "INSERT INTO keys(parent, name, fold) VALUES(2, 'line' || char(10) || 'break', 'LINE' || char(10) || 'BREAK')",
        "INSERT INTO vals(key, name, fold, type, data) VALUES(2, 'a' || char(13), 'A' || char(13), 1, x'00')",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 513) "
        "INSERT INTO keys(id, parent, name, fold) SELECT 1000 + i, CASE i WHEN 1 THEN 2 ELSE 999 + i END, 'k', 'K' "
        "FROM n",
    };
    for (const char* sql : damage) {
        SCOPED_TRACE(sql);
        TempRegistry registry;
        setValue(HKEY_CURRENT_USER, "Software\\Acme", "v", REG_SZ, "x");
        closeRegistry();
        runOnStore(registry.file(), sql);
        std::string text = "untouched";
        // Whole exports are refused and leave the text as it was; the test still expects the
        // export of HKCU\Software to succeed.
        EXPECT_EQ(exportRegistry(text), ERROR_BADKEY);
        EXPECT_EQ(exportRegistry(HKEY_CURRENT_USER, "", text), ERROR_BADKEY);
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(exportRegistry(HKEY_CURRENT_USER, "Software", text), ERROR_SUCCESS);
    }
}

TEST(Registry, ADamagedStoreSaysItIsDamaged)
{
    TempRegistry registry;
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "v", REG_SZ, "x");
    closeRegistry();
    // The WAL and shared-memory files go first, so only the overwritten main file is seen; 8192
    // bytes of 'x' hold no SQLite database.
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(registry.file().string() + suffix);
    std::ofstream(registry.file(), std::ios::binary | std::ios::trunc) << std::string(8192, 'x');

    HKEY key{};
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Acme", KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Other", KEY_ALL_ACCESS, &key), ERROR_REGISTRY_CORRUPT);
    std::string text;
    EXPECT_EQ(exportRegistry(text), ERROR_REGISTRY_CORRUPT);
    auto error = importRegistry("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\B]\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 0);
    EXPECT_EQ(error->message, "the registry store is damaged");
    // The damaged file is left as it was, neither rewritten nor replaced.
    EXPECT_EQ(testing_support::contentOf(registry.file()), std::string(8192, 'x'));
}

TEST(Registry, AUserWhoMayOnlyReadTheStoreReadsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can read the store as another user";
    TempRegistry registry;
    setValue(HKEY_CURRENT_USER, "Software\\Acme", "v", REG_SZ, "shared");
    // The writer has gone: only what it left on disk remains. The reader may
    // enter the folder but not write in it, and may read the files.
    closeRegistry();
    // The folder becomes enterable but not writable by others, and each file becomes readable.
    ASSERT_EQ(::chmod(registry.file().parent_path().c_str(), 0755), 0);
    for (const auto& entry : std::filesystem::directory_iterator(registry.file().parent_path()))
        ASSERT_EQ(::chmod(entry.path().c_str(), 0644), 0);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is changed first, since after setuid the process could no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        if (readValue(HKEY_CURRENT_USER, "Software\\Acme", "v").data != "shared")
            ::_exit(11);
        HKEY key{};
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Other", KEY_ALL_ACCESS, &key) != ERROR_ACCESS_DENIED)
            ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot become the user, 11: cannot read, 12: the write was not refused";
    EXPECT_EQ(readValue(HKEY_CURRENT_USER, "Software\\Acme", "v").data, "shared");
}
