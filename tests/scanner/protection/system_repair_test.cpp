// The repair of system settings on a registry store of the test's own.

#include "platform/registry.h"
#include "scanner/protection/system_repair.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using protection::RepairAction;

namespace {

// A stored value is its registry type and raw bytes. The defaulted == compares both, so text and a
// number with equal bytes differ.
struct Value {
    std::uint32_t type = REG_NONE;
    std::string bytes;
    bool operator==(const Value&) const = default;
};

// Returns nullopt when the key cannot be opened or the query fails. size goes in as the buffer's
// capacity and comes back as the stored length, so bytes holds exactly what was stored.
std::optional<Value> valueAt(HKEY root, std::string_view key, std::string_view name)
{
    HKEY opened{};
    if (RegOpenKeyExA(root, key, KEY_READ, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    Value value;
    char data[1024];
    std::uint32_t size = sizeof data;
    const std::int32_t result = RegQueryValueExA(opened, name, &value.type, data, &size);
    // The key is closed before the result is checked, so a failed query does not leave it open.
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    value.bytes.assign(data, size);
    return value;
}

// Text is kept without a terminating zero, matching how the repair stores strings.
Value text(std::string_view bytes)
{
    return {REG_SZ, std::string(bytes)};
}

Value number(std::uint32_t n)
{
    // The four bytes are copied in host byte order, the layout of a REG_DWORD.
    std::string bytes(sizeof n, '\0');
    std::memcpy(bytes.data(), &n, sizeof n);
    return {REG_DWORD, bytes};
}

void set(HKEY root, std::string_view key, std::string_view name, const Value& value)
{
    HKEY opened{};
    // RegCreateKeyExA creates any missing keys on the path. A failed ASSERT here only leaves this
    // helper, and the calling test goes on.
    ASSERT_EQ(RegCreateKeyExA(root, key, KEY_WRITE, &opened), ERROR_SUCCESS) << key;
    ASSERT_EQ(RegSetValueExA(opened, name, value.type, value.bytes.data(), std::uint32_t(value.bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(opened);
}

bool keyExists(HKEY root, std::string_view key)
{
    HKEY opened{};
    if (RegOpenKeyExA(root, key, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// Both policy keys are used under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE alike.
constexpr std::string_view kExplorerPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr std::string_view kSystemPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

class SystemRepair : public ::testing::Test {
protected:
    // Fixture members are made before each test and destroyed after it, so each test starts on a
    // store of its own.
    testing_support::TempRegistry registry_;
};

}  // namespace

// One row may name several values: 73 rows hold 99 names. Adding or removing a row or a name means
// changing both counts here.
TEST(RepairTable, SeventyThreeRowsOfNinetyNineItems)
{
    const auto& table = protection::repairTable();
    std::size_t items = 0;
    for (const auto& row : table)
        items += row.names.size();
    EXPECT_EQ(table.size(), 73u);
    EXPECT_EQ(items, 99u);
}

TEST_F(SystemRepair, TamperedSettingsArePutBackAsTheirTypes)
{
    set(HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", "", text("evil.exe \"%1\""));
    set(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell",
        text("Explorer.exe evil.exe"));
    set(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\HideFileExt",
        "CheckedValue", text("0"));
    // Only three values were tampered with beforehand. Every other expected value was absent and
    // must be created by the repair.
    protection::RepairSystemSettings();

    struct Expected {
        HKEY root;
        std::string_view key;
        std::string_view name;
        Value value;
    };
    // Keys are expected exactly as the repair writes them, ControlSet002 and ControlCurrentSet
    // included. HideFileExt's CheckedValue was text "0" and must come back as the number 1: the
    // stored type is replaced, not kept.
    for (const Expected& e : std::initializer_list<Expected>{
             {HKEY_CLASSES_ROOT, "exefile", "", text("Application")},
             {HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", "", text("\"%1\" %*")},
             {HKEY_LOCAL_MACHINE, "Software\\Classes\\scrfile\\shell\\open\\command", "", text("\"%1\" /S")},
             {HKEY_CLASSES_ROOT, "vbsfile\\shell\\open\\command", "",
              text("%SystemRoot%\\System32\\WScript.exe \"%1\" %*")},
             {HKEY_CURRENT_USER, "Control Panel\\Desktop", "SCRNSAVE.EXE", text("")},
             {HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet002\\Control\\SafeBoot", "AlternateShell", text("cmd.exe")},
             {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell",
              text("Explorer.exe")},
             {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit",
              text("C:\\WINDOWS\\system32\\userinit.exe,")},
             {HKEY_CURRENT_USER, "Control Panel\\International", "s2359", text("PM")},
             {HKEY_LOCAL_MACHINE,
              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\SuperHidden", "CheckedValue",
              number(0)},
             {HKEY_LOCAL_MACHINE,
              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\SuperHidden", "UncheckedValue",
              number(1)},
             {HKEY_LOCAL_MACHINE,
              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\HideFileExt", "CheckedValue",
              number(1)},
             {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", "DesktopProcess", number(1)},
             {HKEY_USERS, ".DEFAULT\\Control Panel\\Desktop", "MenuShowDelay", text("1")},
             {HKEY_LOCAL_MACHINE, "SYSTEM\\ControlCurrentSet\\Control\\CrashControl", "AutoReboot", text("1")},
         }) {
        EXPECT_EQ(valueAt(e.root, e.key, e.name), e.value) << e.key << " " << e.name;
    }
}

// The rows delete exactly the names they give: a value whose name is
// written otherwise is not touched, and the crash row's odd key leaves the
// current control set alone.
TEST_F(SystemRepair, ValuesGoOnlyByTheirNamesAsWritten)
{
    struct Case {
        HKEY root;
        std::string_view key;
        std::string_view name;
        bool removed;
    };
    // The spellings marked true are the table's own: the trailing backslash, the doubled name, the
    // misspelled page. The correct spellings and NoControlPanel must survive.
    const std::initializer_list<Case> cases{
        {HKEY_CURRENT_USER, kSystemPolicies, "DisableTaskMgr", true},
        {HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableTaskMgr", true},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoViewOnDrive\\", true},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoViewOnDrive", false},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoStarMenuMorePrograms", true},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoThemesTabNoThemesTab", true},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoRun", true},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoControlPanel", false},
        {HKEY_CURRENT_USER, kSystemPolicies, "NoDispApprearancePage", true},
        {HKEY_CURRENT_USER, kSystemPolicies, "NoDispAppearancePage", false},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows NT\\SystemRestore", "DisableSR", true},
        {HKEY_CURRENT_USER, "Software\\Policies\\Microsoft\\Windows\\Task Scheduler5.0", "Task Deletion", true},
        {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\CrashControl", "AutoReboot", false},
    };
    // Every value is first set to the number 1, so a removal shows as nullopt afterwards.
    for (const Case& c : cases)
        set(c.root, c.key, c.name, number(1));
    protection::RepairSystemSettings();
    for (const Case& c : cases)
        EXPECT_EQ(valueAt(c.root, c.key, c.name) == std::nullopt, c.removed) << c.key << " " << c.name;
    // Absent values and keys are no error: a second run changes nothing.
    protection::RepairSystemSettings();
    // The crash row writes under ControlCurrentSet, so the CurrentControlSet value set above is
    // still the number 1 after two runs.
    EXPECT_EQ(valueAt(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\CrashControl", "AutoReboot"), number(1));
}

// WinOldApp holds only a value and is deleted whole. Policies\...\System has the subkey Inner, so
// it and Inner stay.
TEST_F(SystemRepair, ASubkeyGoesOnlyWhenItHasNoSubkeysOfItsOwn)
{
    set(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\WinOldApp", "Disabled", number(1));
    set(HKEY_CURRENT_USER, "Software\\Policies\\Microsoft\\Windows\\System\\Inner", "x", number(1));
    protection::RepairSystemSettings();
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\WinOldApp"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Policies\\Microsoft\\Windows\\System\\Inner"));
}

TEST_F(SystemRepair, TextIsStoredWithoutATerminatingZero)
{
    // Nothing is set first. On an empty store the repair creates Shell itself.
    protection::RepairSystemSettings();
    const auto shell =
        valueAt(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell");
    ASSERT_TRUE(shell);
    // "Explorer.exe" is 12 bytes, and the stored value must be 12 bytes, not 13.
    EXPECT_EQ(shell->bytes.size(), std::string_view("Explorer.exe").size());
}

// Without rights on HKEY_LOCAL_MACHINE (and so on HKEY_CLASSES_ROOT) those
// rows fail silently and the others still apply.
TEST(SystemRepairWithoutRights, TheUserRowsStillApply)
{
    // This test is not in the fixture, so it makes its own store.
    testing_support::TempRegistry registry;
    set(HKEY_CURRENT_USER, kSystemPolicies, "DisableTaskMgr", number(1));
    set(HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableTaskMgr", number(1));
    set(HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", "", text("evil.exe"));
    // The tampered values were set while all keys were writable. Only then is HKLM reopened
    // without rights, so those rows have something to fail on.
    registry.reopen("HKLM");
    protection::RepairSystemSettings();
    EXPECT_EQ(valueAt(HKEY_CURRENT_USER, kSystemPolicies, "DisableTaskMgr"), std::nullopt);
    // AutoEndTasks was never set. Its presence shows the user rows were written, not just deleted.
    EXPECT_EQ(valueAt(HKEY_CURRENT_USER, "Control Panel\\Desktop", "AutoEndTasks"), text("1"));
    EXPECT_EQ(valueAt(HKEY_USERS, ".DEFAULT\\Control Panel\\Desktop", "MenuShowDelay"), text("1"));
    // The HKLM and HKCR values are exactly as set, so the failed rows changed nothing.
    EXPECT_EQ(valueAt(HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableTaskMgr"), number(1));
    EXPECT_EQ(valueAt(HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", ""), text("evil.exe"));
}
