/*
 * Maps each Setting to its value name under the settings key of HKEY_LOCAL_MACHINE, and reads and
 * writes those values as text through the registry helpers of settings_store. Numbers are taken
 * from the start of the stored text by leadingNumber, so a missing value reads as 0; ticked boxes
 * and the threat action are built on that. Writes go through storeSetting, which turns a failing
 * error code into a WriteFailure naming the full value path, and writeSetting and
 * writeSettingNumber reduce that to a bool. The two switch functions change a system entry and
 * their setting together.
 */
#include "scanner/shell/settings.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "scanner/shell/settings_store.h"

#include <charconv>
#include <limits>

namespace shell {

using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

namespace {

constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The Run key again, in the form handed to fDeleteValue, which takes the hive by its name "HKCU"
// rather than as a handle.
constexpr std::string_view kRunKeyForDelete = "software\\microsoft\\windows\\currentversion\\run\\";
constexpr std::string_view kRunValue = "norvaneantimalware.exe";
constexpr std::string_view kFolderCommandKey = "SOFTWARE\\Classes\\Directory\\shell\\Scan with Norvane Anti Malware";
constexpr std::string_view kFolderCommandCaption = "Scan with Norvane Anti Malware";

}  // namespace

std::string_view valueName(Setting setting)
{
    switch (setting) {
    case Setting::Language:
        return "language";
    case Setting::ThreatFound:
        return "threatfound";
    case Setting::AlwaysUpdate:
        return "alwaysupdate";
    case Setting::AddMenu:
        return "addmenu";
    case Setting::StartWithWindows:
        // Value names must match the stored names exactly, spaces included.
        return "start norvane anti malware scanner";
    case Setting::StartHour:
        return "starthour";
    case Setting::StartMinute:
        return "startmin";
    case Setting::EveryMonday:
        return "everyweek_mon";
    case Setting::EveryTuesday:
        return "everyweek_tue";
    case Setting::EveryWednesday:
        return "everyweek_wed";
    case Setting::EveryThursday:
        return "everyweek_thu";
    case Setting::EveryFriday:
        return "everyweek_fri";
    case Setting::EverySaturday:
        return "everyweek_sat";
    case Setting::EverySunday:
        return "everyweek_sun";
    case Setting::EveryDay:
        return "everyweek_all";
    case Setting::Shutdown:
        return "shutdown";
    case Setting::ScanMode:
        return "scanmode";
    case Setting::ScanPeriod:
        return "scanperiod";
    case Setting::RunMissedScan:
        return "runmissed";
    case Setting::LastScheduledScan:
        return "last scheduled scan";
    case Setting::ScheduleSaved:
        return "schedule saved";
    case Setting::LastScan:
        return "last scan";
    case Setting::Threats:
        return "threats";
    case Setting::LastUpdate:
        return "last update";
    }
    // Reached only when setting holds a value outside the enumerators.
    return {};
}

std::string readSetting(Setting setting)
{
    std::string text;
    // RegGetString empties text when the key or value cannot be read, so its result can be ignored
    // here: a missing value reads as "".
    RegGetString(HKEY_LOCAL_MACHINE, kSettingsKey, valueName(setting), text);
    return text;
}

long long readSettingNumber(Setting setting)
{
    return leadingNumber(readSetting(setting));
}

bool readSettingTicked(Setting setting)
{
    // Only a leading 1 counts: "1" and "1x" are ticked, while "0", "2" and a missing value are
    // not.
    return readSettingNumber(setting) == 1;
}

bool writeSetting(Setting setting, std::string_view text)
{
    // storeSetting gives nothing on success, so the negation is true exactly when the write
    // succeeded.
    return !storeSetting(setting, text);
}

std::optional<platform::WriteFailure> storeSetting(Setting setting, std::string_view text)
{
    const std::int32_t code = RegSetStringCode(HKEY_LOCAL_MACHINE, kSettingsKey, valueName(setting), text);
    if (code == platform::ERROR_SUCCESS)
        return std::nullopt;
    // The path shown is the hive name, the settings key and the value name joined by backslashes.
    return platform::WriteFailure{"HKEY_LOCAL_MACHINE\\" + std::string(kSettingsKey) + "\\"
                                      + std::string(valueName(setting)),
                                  std::string(platform::errorText(code))};
}

bool writeSettingNumber(Setting setting, long long number)
{
    return writeSetting(setting, std::to_string(number));
}

long long leadingNumber(std::string_view text)
{
    // Only spaces and tabs are skipped; text made only of them, or empty text, gives 0.
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return 0;
    text.remove_prefix(start);
    // The sign is taken here and the digits after it parsed on their own. Example: " -42x" becomes
    // "42x", from_chars stops at the 'x', and the result is -42.
    bool negative = text.front() == '-';
    if (negative || text.front() == '+')
        text.remove_prefix(1);
    long long number = 0;
    std::errc error = std::from_chars(text.data(), text.data() + text.size(), number).ec;
    // A too long number is clamped to the largest long long; with a leading '-' it becomes its
    // negation, not the smallest value.
    if (error == std::errc::result_out_of_range)
        number = std::numeric_limits<long long>::max();
    else if (error != std::errc{})
        return 0;
    return negative ? -number : number;
}

std::optional<ThreatAction> threatAction()
{
    long long number = readSettingNumber(Setting::ThreatFound);
    // Only 1 to 3 match the enumerators; a missing value reads as 0 and gives nothing.
    if (number < 1 || number > 3)
        return std::nullopt;
    return static_cast<ThreatAction>(number);
}

bool setStartWithWindows(bool on)
{
    // Switching on writes the Run value with the program's path; switching off deletes it, and
    // fDeleteValue counts an already missing value as success.
    bool entry = on ? RegSetString(HKEY_CURRENT_USER, kRunKey, kRunValue,
                                   platform::applicationFolder() + "\\norvaneantimalware.exe")
                    : fDeleteValue("HKCU", kRunKeyForDelete, kRunValue) == platform::ERROR_SUCCESS;
    // The setting is written even when the Run entry step failed, so both are always attempted.
    bool setting = writeSetting(Setting::StartWithWindows, on ? "1" : "0");
    return entry && setting;
}

bool setFolderCommand(bool on)
{
    bool setting = writeSetting(Setting::AddMenu, on ? "1" : "0");
    if (!on)
        return DeleteKeyTree(kFolderCommandKey, HKEY_LOCAL_MACHINE) && setting;
    // The empty value name sets the key's default value, the caption shown in the folder menu.
    bool verb = RegSetString(HKEY_LOCAL_MACHINE, kFolderCommandKey, "", kFolderCommandCaption);
    // "%1" in quotes receives the folder the user clicked, so paths with spaces stay one argument.
    bool command = RegSetString(HKEY_LOCAL_MACHINE, std::string(kFolderCommandKey) + "\\command", "",
                                platform::applicationFolder() + "\\norvaneserv.exe \"%1\"");
    return setting && verb && command;
}

}  // namespace shell
