/*
 * Builds the repair table once and applies it. RepairSystemSettings walks repairTable() row by
 * row, and within a row name by name, handing each pair to perform, which picks the registry call
 * from the row's action. The table lives in a function-local static, so every call reuses the same
 * rows, whose string views all point at literals. Every registry status is dropped, so a key that
 * cannot be opened or written is skipped and the walk goes on. SetText and SetNumber create
 * missing keys; the two delete actions only open keys that already exist.
 */
#include "scanner/protection/system_repair.h"

namespace protection {

namespace {

using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using platform::HKEY_USERS;
using A = RepairAction;

// The open command shared by program, shortcut and script types: %1 is the file, quoted so a path
// with spaces stays one argument, and %* passes any further arguments on.
constexpr std::string_view kOpenWithArguments = "\"%1\" %*";

// Returns the rows in the order they run; each key, name and text is a view of a literal with
// static storage, so the rows stay valid after this returns. Rows are not merged: the same value
// named in two rows is deleted twice, and the later attempt's failure is ignored like any other.
std::vector<RepairRow> buildTable()
{
    // The same Explorer policies path without and with a trailing backslash; rows below use both
    // spellings, and each is passed to the registry as written.
    const std::string_view hkcuExplorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
    const std::string_view explorerPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\";
    const std::string_view systemPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    const std::string_view taskScheduler = "Software\\Policies\\Microsoft\\Windows\\Task Scheduler5.0\\";
    const std::string_view winlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    // Explorer's Advanced folder option keys; the SetNumber rows below write their CheckedValue
    // and UncheckedValue.
    const std::string_view superHidden =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\SuperHidden\\";
    const std::string_view hideFileExt =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\HideFileExt\\";
    // Each entry fills RepairRow in member order: action, root, key, names, then text for SetText,
    // or an empty text and the number for SetNumber; delete rows leave both at their defaults.
    return {
        // Open commands of program and script file types.
        {A::SetText, HKEY_CLASSES_ROOT, "exefile", {""}, "Application"},
        {A::SetText, HKEY_CLASSES_ROOT, "exefile\\shell\\open\\command", {""}, kOpenWithArguments},
        {A::SetText, HKEY_CLASSES_ROOT, "lnkfile\\shell\\open\\command", {""}, kOpenWithArguments},
        {A::SetText, HKEY_CLASSES_ROOT, "piffile\\shell\\open\\command", {""}, kOpenWithArguments},
        {A::SetText, HKEY_CLASSES_ROOT, "batfile\\shell\\open\\command", {""}, kOpenWithArguments},
        {A::SetText, HKEY_CLASSES_ROOT, "comfile\\shell\\open\\command", {""}, kOpenWithArguments},
        {A::SetText, HKEY_CLASSES_ROOT, "cmdfile\\shell\\open\\command", {""}, kOpenWithArguments},
        {A::SetText, HKEY_CLASSES_ROOT, "scrfile\\shell\\open\\command", {""}, "\"%1\" /S"},
        {A::SetText, HKEY_CLASSES_ROOT, "regfile\\shell\\open\\command", {""}, "regedit.exe %1"},
        {A::SetText,
         HKEY_CLASSES_ROOT,
         "vbsfile\\shell\\open\\command",
         {""},
         "%SystemRoot%\\System32\\WScript.exe \"%1\" %*"},
        {A::SetText, HKEY_CURRENT_USER, "Control Panel\\Desktop\\", {"SCRNSAVE.EXE"}, ""},
        // The safe-mode shell in the numbered control sets and the current one.
        {A::SetText, HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\SafeBoot\\", {"AlternateShell"}, "cmd.exe"},
        {A::SetText, HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet002\\Control\\SafeBoot\\", {"AlternateShell"}, "cmd.exe"},
        {A::SetText, HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet003\\Control\\SafeBoot\\", {"AlternateShell"}, "cmd.exe"},
        {A::SetText,
         HKEY_LOCAL_MACHINE,
         "SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\",
         {"AlternateShell"},
         "cmd.exe"},
        {A::SetText, HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", {"Auto"}, "0"},
        {A::SetText, HKEY_LOCAL_MACHINE, winlogon, {"Shell"}, "Explorer.exe"},
        {A::SetText, HKEY_LOCAL_MACHINE, winlogon, {"Userinit"}, "C:\\WINDOWS\\system32\\userinit.exe,"},
        {A::SetText, HKEY_LOCAL_MACHINE, winlogon, {"LegalNoticeText"}, ""},
        {A::SetText, HKEY_LOCAL_MACHINE, winlogon, {"LegalNoticeCaption"}, ""},
        {A::SetText, HKEY_CURRENT_USER, "Control Panel\\International\\", {"s1159"}, "AM"},
        {A::SetText, HKEY_CURRENT_USER, "Control Panel\\International\\", {"s2359"}, "PM"},
        // Explorer's options for hidden files and file extensions.
        {A::SetNumber, HKEY_LOCAL_MACHINE, superHidden, {"CheckedValue"}, {}, 0},
        {A::SetNumber, HKEY_LOCAL_MACHINE, superHidden, {"UncheckedValue"}, {}, 1},
        {A::SetNumber, HKEY_LOCAL_MACHINE, hideFileExt, {"CheckedValue"}, {}, 1},
        {A::SetNumber, HKEY_LOCAL_MACHINE, hideFileExt, {"UncheckedValue"}, {}, 0},
        // Explorer and system policies, removed.
        {A::DeleteValue, HKEY_CURRENT_USER, hkcuExplorer, {"NoWinKeys"}},
        {A::DeleteValue,
         HKEY_LOCAL_MACHINE,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
         {"NoWinKeys"}},
        {A::DeleteValue, HKEY_CURRENT_USER, explorerPolicies, {"NoActiveDesktop"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, explorerPolicies, {"NoActiveDesktop"}},
        {A::DeleteValue,
         HKEY_CURRENT_USER,
         hkcuExplorer,
         {"NoClose", "NoDesktop", "NoRun", "NoLogoff", "NoFind", "NoTrayContextMenu", "NoViewContextMenu"}},
        {A::DeleteValue, HKEY_CURRENT_USER, explorerPolicies, {"NoStarMenuMorePrograms"}},
        {A::DeleteValue, HKEY_CURRENT_USER, systemPolicies, {"NoDispSettingsPage"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, systemPolicies, {"NoDispSettingsPage"}},
        {A::DeleteValue,
         HKEY_CURRENT_USER,
         systemPolicies,
         {"NoDispBackgroundPage", "NoScrSavPage", "NoDispApprearancePage", "NoDispCpl"}},
        {A::DeleteValue, HKEY_CURRENT_USER, explorerPolicies, {"NoSMHelp", "NoDrives"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, explorerPolicies, {"NoDrives"}},
        {A::DeleteValue, HKEY_CURRENT_USER, explorerPolicies, {"NoDrive"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, explorerPolicies, {"NoDrive"}},
        {A::DeleteValue,
         HKEY_CURRENT_USER,
         explorerPolicies,
         {"NoViewOnDrive\\", "NoSaveSettings", "NoSetFolders", "NoSetTaskbar", "NoTrayContextMenu", "NoViewContextMenu",
          "NoUserNameInStartMenu"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, explorerPolicies, {"NoPrinters"}},
        {A::DeleteValue, HKEY_CURRENT_USER, explorerPolicies, {"NoDesktop", "NoThemesTab"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, explorerPolicies, {"NoThemesTab"}},
        {A::DeleteValue,
         HKEY_CURRENT_USER,
         explorerPolicies,
         {"NoInstrumentation", "NoPrinters", "NoSMHelp", "NoStartMenuMorePrograms", "NoThemesTabNoThemesTab"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Microsoft\\Windows\\Installer", {"DisableMSI"}},
        {A::DeleteValue,
         HKEY_LOCAL_MACHINE,
         "SOFTWARE\\Policies\\Microsoft\\Windows NT\\SystemRestore\\",
         {"DisableSR", "DisableConfig"}},
        {A::DeleteValue, HKEY_CURRENT_USER, taskScheduler, {"Execution"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, taskScheduler, {"Execution"}},
        {A::DeleteValue, HKEY_CURRENT_USER, taskScheduler, {"Property Pages"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, taskScheduler, {"Property Pages"}},
        {A::DeleteValue, HKEY_CURRENT_USER, taskScheduler, {"Task Creation", "Task Deletion"}},
        {A::DeleteValue,
         HKEY_LOCAL_MACHINE,
         "SOFTWARE\\Policies\\Microsoft\\Windows\\Installer",
         {"LimitSystemRestoreCheckpointing"}},
        {A::DeleteValue, HKEY_LOCAL_MACHINE, explorerPolicies, {"shutdownwithoutlogon", "undockwithoutlogon"}},
        {A::DeleteSubkey, HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies", {"WinOldApp"}},
        {A::DeleteSubkey, HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies", {"WinOldApp"}},
        {A::DeleteValue,
         HKEY_LOCAL_MACHINE,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\System",
         {"legalnoticetext"}},
        {A::DeleteValue,
         HKEY_LOCAL_MACHINE,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\System\\",
         {"legalnoticecaption"}},
        {A::DeleteValue, HKEY_CURRENT_USER, explorerPolicies, {"StartMenuLogOff"}},
        {A::DeleteValue,
         HKEY_CURRENT_USER,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\",
         {"ActiveDesktop"}},
        {A::DeleteValue, HKEY_CURRENT_USER, explorerPolicies, {"DisallowRun", "ClassicShell", "HideClock"}},
        {A::SetText, HKEY_CURRENT_USER, "Control Panel\\Desktop", {"AutoEndTasks"}, "1"},
        {A::SetText, HKEY_CURRENT_USER, "Control Panel\\Desktop", {"MenuShowDelay"}, "1"},
        {A::SetText, HKEY_USERS, ".DEFAULT\\Control Panel\\Desktop\\", {"MenuShowDelay"}, "1"},
        // Written to this key exactly: a key of that name is created.
        {A::SetText, HKEY_LOCAL_MACHINE, "SYSTEM\\ControlCurrentSet\\Control\\CrashControl", {"AutoReboot"}, "1"},
        {A::SetNumber,
         HKEY_CURRENT_USER,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
         {"DesktopProcess"},
         {},
         1},
        {A::SetText,
         HKEY_LOCAL_MACHINE,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\",
         {"AlwaysUnloadDLL"},
         "1"},
        {A::DeleteValue,
         HKEY_CURRENT_USER,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\System",
         {"DisableRegistryTools"}},
        {A::DeleteValue,
         HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\System",
         {"DisableRegistryTools"}},
        {A::DeleteValue,
         HKEY_CURRENT_USER,
         "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\",
         {"DisableTaskMgr"}},
        {A::DeleteValue,
         HKEY_LOCAL_MACHINE,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\",
         {"DisableTaskMgr"}},
        {A::DeleteSubkey, HKEY_CURRENT_USER, "Software\\Policies\\Microsoft\\Windows", {"system"}},
        {A::DeleteValue, HKEY_CURRENT_USER, hkcuExplorer, {"NoFolderOptions"}},
        {A::DeleteValue,
         HKEY_LOCAL_MACHINE,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
         {"NoFolderOptions"}},
    };
}

// Opens the key for writing, creating it when absent, writes one value of the given type and byte
// size, and closes the key. If the create fails it returns without writing; if the write fails the
// key is still closed, so no handle is left open either way.
void setValue(platform::HKEY root, std::string_view key, std::string_view name, std::uint32_t type, const void* data,
              std::uint32_t size)
{
    platform::HKEY opened{};
    if (platform::RegCreateKeyExA(root, key, platform::KEY_WRITE, &opened) != platform::ERROR_SUCCESS)
        return;
    // The write's status is cast away, so a value this user may not set is passed over and the
    // caller moves on to the next name.
    static_cast<void>(platform::RegSetValueExA(opened, name, type, data, size));
    platform::RegCloseKey(opened);
}

// Applies one row to one value name and is called once per name, so a row of seven names opens and
// closes its key seven times.
void perform(const RepairRow& row, std::string_view name)
{
    switch (row.action) {
    case RepairAction::SetText:
        // The size is the text's length alone: "cmd.exe" is stored as 7 bytes, and an empty text
        // such as the one for SCRNSAVE.EXE writes a value of size 0.
        setValue(row.root, row.key, name, platform::REG_SZ, row.text.data(),
                 static_cast<std::uint32_t>(row.text.size()));
        return;
    case RepairAction::SetNumber: {
        // REG_DWORD is little-endian, as the machine stores it.
        const std::uint32_t number = row.number;
        setValue(row.root, row.key, name, platform::REG_DWORD, &number, sizeof number);
        return;
    }
    case RepairAction::DeleteValue:
    // Both deletes only open the key, never create it, so a key that is already absent ends the
    // item with nothing to do; full access is asked for, and without it the open fails and the
    // name is skipped.
    case RepairAction::DeleteSubkey: {
        platform::HKEY opened{};
        if (platform::RegOpenKeyExA(row.root, row.key, platform::KEY_ALL_ACCESS, &opened) != platform::ERROR_SUCCESS)
            return;
        // RegDeleteKey removes the named subkey of the opened key, not the opened key itself; its
        // status is ignored, as is the value delete's.
        if (row.action == RepairAction::DeleteValue)
            static_cast<void>(platform::RegDeleteValueA(opened, name));
        else
            static_cast<void>(platform::RegDeleteKeyA(opened, name));
        platform::RegCloseKey(opened);
        return;
    }
    }
}

}  // namespace

// The static is built on the first call, once even under concurrent first calls by the language's
// rules, and lives until exit, so the returned reference stays valid and every caller sees the
// same rows.
const std::vector<RepairRow>& repairTable()
{
    static const std::vector<RepairRow> table = buildTable();
    return table;
}

// Runs every row in table order and each row's names left to right, with no result and no early
// exit, so a failed item never stops the rest. A second run leaves the same state, since each
// action writes a fixed value or removes one.
void RepairSystemSettings()
{
    for (const RepairRow& row : repairTable()) {
        for (std::string_view name : row.names)
            perform(row, name);
    }
}

}  // namespace protection
