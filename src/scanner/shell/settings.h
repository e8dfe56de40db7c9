#pragma once
// The scanner's settings: text values under one key of HKEY_LOCAL_MACHINE,
// and the two system entries that the settings page switches on and off.

#include "platform/write_failure.h"

#include <optional>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kSettingsKey = "SOFTWARE\\norvane\\norvane anti malware scanner";

enum class Setting {
    Language,      // language file name, "english.ini" when blank
    ThreatFound,   // 1 delete, 2 quarantine, 3 leave
    AlwaysUpdate,  // flag of the settings page only
    AddMenu,       // the Explorer folder command is registered
    StartWithWindows,
    StartHour,
    StartMinute,
    EveryMonday,
    EveryTuesday,
    EveryWednesday,
    EveryThursday,
    EveryFriday,
    EverySaturday,
    EverySunday,
    EveryDay,
    Shutdown,    // shut down after a scheduled scan
    ScanMode,    // 1 quick, 2 smart
    ScanPeriod,  // 1 once, 2 weekly, 3 monthly
    // A scheduled scan missed while the scanner was not running runs when
    // it starts ("1"); the two moments below, in seconds since 1970, tell
    // which scheduled times are already settled.
    RunMissedScan,
    LastScheduledScan,  // when the last scheduled scan started
    ScheduleSaved,      // when the schedule was last saved
    LastScan,           // short date, a space, time
    Threats,            // threats found in all runs
    LastUpdate,         // "dd-mm-yyyy"
};

// The value name under the settings key.
std::string_view valueName(Setting setting);

// The stored text; empty when the value is missing or unreadable.
std::string readSetting(Setting setting);
// The number at the start of the stored text; 0 when there is none.
long long readSettingNumber(Setting setting);
// Whether a box's stored value is 1 (ticked).
bool readSettingTicked(Setting setting);
[[nodiscard]] bool writeSetting(Setting setting, std::string_view text);
// The same, saying which value could not be written and why.
[[nodiscard]] std::optional<platform::WriteFailure> storeSetting(Setting setting, std::string_view text);
[[nodiscard]] bool writeSettingNumber(Setting setting, long long number);

// The decimal number at the start of a text, after blanks; 0 when none.
long long leadingNumber(std::string_view text);

enum class ThreatAction { Delete = 1, Quarantine = 2, Leave = 3 };
// Nothing when "threatfound" is missing or out of range: no automatic action.
std::optional<ThreatAction> threatAction();

// The start-with-Windows box: the Run entry of the current user and the
// setting "start norvane anti malware scanner". False when a write failed.
[[nodiscard]] bool setStartWithWindows(bool on);
// The context-menu box: the setting "addmenu" and Explorer's folder
// command "Scan with Norvane Anti Malware". False when a write failed.
[[nodiscard]] bool setFolderCommand(bool on);

}  // namespace shell
