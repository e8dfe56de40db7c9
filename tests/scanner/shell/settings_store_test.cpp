/*
 * Checks the registry and INI helpers of the settings store against a temporary registry and a
 * temporary drive C:. It covers how RegGetString renders each value type and size, that
 * RegSetString writes REG_SZ text without a trailing zero, and how RootKeyFromName maps hive names
 * and INI paths. It also checks that fDeleteValue and DeleteKeyTree count missing values and keys
 * as already gone. Each test builds its own TempRegistry, so values never carry over between
 * tests. After reopen("HKLM") that hive refuses writes, and after reopen("") writes succeed again.
 */
#include "scanner/shell/settings_store.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include "platform/ini.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace shell;
using testing_support::TempRegistry;

namespace {

// Plants raw bytes with any type straight through the registry API, so tests can store types and
// lengths that RegSetString itself would not write. Because this helper returns void, a failing
// ASSERT_EQ returns only from the helper, and the calling test carries on.
void setRaw(HKEY root, std::string_view path, std::string_view name, std::uint32_t type, std::string_view data)
{
    HKEY key{};
    ASSERT_EQ(RegCreateKeyExA(root, path, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Any failure to open the key for reading counts as missing, not only a key that is absent.
bool keyExists(HKEY root, std::string_view path)
{
    HKEY key{};
    if (RegOpenKeyExA(root, path, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

TEST(RegGetString, ReadsEachTypeTheWayTheProductExpects)
{
    TempRegistry registry;
    // Each case plants one value; result and text are what RegGetString returns and what it leaves
    // in a text that held "before". DWORDs become unsigned decimal text, so four 0xff bytes give
    // 4294967295 rather than a negative number. One trailing zero of a REG_SZ is dropped. Binary
    // and expandable values return true but leave the text as it was. A 1024-character value fits,
    // while 1025 characters fail and empty the text.
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string data;
        bool result;
        std::string text;  // what a text holding "before" becomes
    } cases[] = {
        {"dword", REG_DWORD, std::string("\x02\x01\x00\x00", 4), true, "258"},
        {"big dword", REG_DWORD, "\xff\xff\xff\xff", true, "4294967295"},
        {"no zero", REG_SZ, "english.ini", true, "english.ini"},
        {"with zero", REG_SZ, std::string("english.ini\0", 12), true, "english.ini"},
        {"empty", REG_SZ, "", true, ""},
        {"binary", REG_BINARY, "\x01\x02", true, "before"},
        {"expandable", REG_EXPAND_SZ, std::string("%windir%\0", 9), true, "before"},
        {"full buffer", REG_SZ, std::string(1024, 'x'), true, std::string(1024, 'x')},
        {"too long", REG_SZ, std::string(1025, 'x'), false, ""},
    };
    for (const auto& c : cases)
        setRaw(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", c.name, c.type, c.data);
    // The values are written under "SOFTWARE\\Test" but read through "software\\test", so each
    // case also shows that the path lookup ignores case.
    for (const auto& c : cases) {
        std::string text = "before";
        EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "software\\test", c.name, text), c.result) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }

    // A missing value and a missing key both return false and also clear the text. The binary and
    // expandable cases above keep the text instead.
    std::string text = "before";
    EXPECT_FALSE(RegGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "missing", text));
    EXPECT_EQ(text, "");
    text = "before";
    EXPECT_FALSE(RegGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", "dword", text));
    EXPECT_EQ(text, "");
}

TEST(RegSetString, StoresTheTextWithoutATerminatingZero)
{
    TempRegistry registry;
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, "Software\\New\\Key", "name", "value"));
    // An empty value name writes the key's default value, which RegGetString reads back through
    // the same empty name.
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, "Software\\New\\Key", "", "default"));
    HKEY key{};
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\New\\Key", KEY_READ, &key), ERROR_SUCCESS);
    char data[16] = {};
    // size goes in as the buffer's capacity of 16 and comes back as the number of bytes stored; 5
    // for "value" shows that no terminating zero was written.
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "name", &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<std::uint32_t>(REG_SZ));
    EXPECT_EQ(std::string(data, size), "value");
    RegCloseKey(key);
    std::string text;
    EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, "Software\\New\\Key", "", text));
    EXPECT_EQ(text, "default");
}

TEST(RegSetString, AReadOnlyHiveCanBeReadButNotWritten)
{
    TempRegistry registry;
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", "v", "old"));
    // From here on HKLM refuses writes. Both an update of an existing key and a write that would
    // create a new key fail, and the failed create must leave no key behind. Reads still succeed.
    registry.reopen("HKLM");
    EXPECT_FALSE(RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", "v", "new"));
    EXPECT_FALSE(RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", "v", "new"));
    std::string text;
    EXPECT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", "v", text));
    EXPECT_EQ(text, "old");
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other"));
}

TEST(RootKeyFromName, HiveNamesAndFiles)
{
    testing_support::TempFolder temp;
    testing_support::DriveC drive(temp.path());
    // Only english.ini exists under C:\lang. Hive abbreviations match in any case, but full hive
    // names do not. A path to that file in another case, or a wildcard in its folder, maps to
    // kIniFileRoot. A file that was not written, and an empty name, map to kNoRoot.
    temp.write("lang/english.ini", "[001]\r\n");
    struct Case {
        const char* name;
        HKEY root;
    } cases[] = {
        {"HKCU", HKEY_CURRENT_USER},       {"hklm", HKEY_LOCAL_MACHINE},     {"Hku", HKEY_USERS},
        {"hkcr", HKEY_CLASSES_ROOT},       {"HKEY_CURRENT_USER", kNoRoot},   {"C:\\LANG\\English.ini", kIniFileRoot},
        {"C:\\lang\\*.ini", kIniFileRoot}, {"C:\\lang\\other.ini", kNoRoot}, {"", kNoRoot},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootKeyFromName(c.name), c.root) << c.name;
}

TEST(fDeleteValue, MissingThingsCountAsDeleted)
{
    TempRegistry registry;
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "app", "x"));
    ASSERT_TRUE(RegSetString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "other", "y"));

    // The key path has a trailing backslash and differs in case from the stored one, and the value
    // name differs in case too; the delete still returns 0. Deleting again once the value is gone
    // returns 0, and so does deleting under a key that does not exist. Only an unknown hive name
    // gives 99.
    EXPECT_EQ(fDeleteValue("HKCU", "software\\microsoft\\windows\\currentversion\\run\\", "APP"), 0);
    EXPECT_EQ(fDeleteValue("HKCU", "software\\microsoft\\windows\\currentversion\\run\\", "app"), 0);
    EXPECT_EQ(fDeleteValue("HKLM", "software\\no such key\\", "app"), 0);
    EXPECT_EQ(fDeleteValue("no such hive", "software", "app"), 99);
    std::string text;
    // Only the named value went; its neighbour under the same key remains.
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "app", text));
    EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "other", text));

    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\x", "v", "kept"));
    registry.reopen("HKLM");
    // On a read-only hive, the registry's own error code comes back unchanged and the value stays.
    EXPECT_EQ(fDeleteValue("HKLM", "SOFTWARE\\x", "v"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\x", "v", text));
}

TEST(fDeleteValue, AnIniFileGetsAnEmptyText)
{
    testing_support::TempFolder temp;
    testing_support::DriveC drive(temp.path());
    temp.write("settings.ini", "[main]\r\nkey=value\r\n");
    // When the root is an INI file, the delete writes an empty text under the key instead of
    // removing the line. GetPrivateProfileStringA therefore finds the key and returns "", not the
    // default it was given.
    EXPECT_EQ(fDeleteValue("C:\\settings.ini", "main", "key"), 0);
    EXPECT_EQ(GetPrivateProfileStringA("main", "key", "default", 255, "C:\\settings.ini"), "");
}

TEST(DeleteKeyTree, RemovesNestedSubkeysAndNothingElse)
{
    TempRegistry registry;
    const std::string verb = "SOFTWARE\\Classes\\Directory\\shell\\Scan";
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, verb, "", "caption"));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, verb + "\\command", "", "cmd"));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, verb + "\\a\\b\\c", "v", "deep"));
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Directory\\shell\\Other", "", "kept"));

    registry.reopen("HKLM");
    // On a read-only hive the delete fails. The deepest subkey surviving shows that a failing
    // delete leaves even the leaves of the tree in place.
    EXPECT_FALSE(DeleteKeyTree(verb, HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, verb + "\\a\\b\\c"));

    registry.reopen("");
    // With writes allowed again, the verb, its command and the three-level chain all go, while the
    // sibling verb under the same shell key is untouched.
    EXPECT_TRUE(DeleteKeyTree(verb, HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, verb));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Directory\\shell\\Other"));
    EXPECT_TRUE(DeleteKeyTree(verb, HKEY_LOCAL_MACHINE));  // a missing key is no error
}
