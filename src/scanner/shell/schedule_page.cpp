/*
 * Moves the schedule page's choices between the settings store and ScheduleChoices.
 * readSchedulePage reads each setting, turning a period or scan mode outside its range into no
 * choice. saveSchedulePage turns the choices back into text, writes them in a fixed order and
 * records the save moment, so that scheduled times before it are not taken as missed.
 */
#include "scanner/shell/schedule_page.h"

#include "scanner/shell/schedule.h"
#include "scanner/shell/settings.h"

#include <string_view>
#include <utility>
#include <vector>

namespace shell {

namespace {

std::optional<int> numberIn(Setting setting, int first, int last)
{
    // A stored period of 4 lies outside 1 to 3 and gives no choice, while 2 gives 2.
    const long long number = readSettingNumber(setting);
    if (number < first || number > last)
        return std::nullopt;
    return static_cast<int>(number);
}

std::string_view flag(bool on)
{
    // Ticked boxes are stored as "1", the value dayTest looks for when sched reads the flags back
    // as numbers.
    return on ? "1" : "0";
}

std::string numberOrEmpty(std::optional<int> number)
{
    // No choice is stored as empty text, which numberIn later reads as outside any range.
    return number ? std::to_string(*number) : std::string();
}

}  // namespace

ScheduleChoices readSchedulePage()
{
    ScheduleChoices choices;
    choices.hour = readSetting(Setting::StartHour);
    choices.minute = readSetting(Setting::StartMinute);
    choices.period = numberIn(Setting::ScanPeriod, 1, 3);
    for (std::size_t day = 0; day < kWeekdaySettings.size(); ++day)
        choices.weekdays[day] = readSettingTicked(kWeekdaySettings[day]);
    choices.everyDay = readSettingTicked(Setting::EveryDay);
    choices.shutdown = readSettingTicked(Setting::Shutdown);
    choices.scanMode = numberIn(Setting::ScanMode, 1, 2);
    choices.runMissed = readSettingTicked(Setting::RunMissedScan);
    return choices;
}

std::optional<platform::WriteFailure> saveSchedulePage(const ScheduleChoices& choices, std::time_t now)
{
    std::vector<std::pair<Setting, std::string>> values{
        {Setting::StartHour, choices.hour},
        {Setting::StartMinute, choices.minute},
        {Setting::ScanPeriod, numberOrEmpty(choices.period)},
    };
    for (std::size_t day = 0; day < kWeekdaySettings.size(); ++day)
        values.emplace_back(kWeekdaySettings[day], flag(choices.weekdays[day]));
    values.emplace_back(Setting::EveryDay, flag(choices.everyDay));
    values.emplace_back(Setting::Shutdown, flag(choices.shutdown));
    // Without a scan mode the schedule starts no scan.
    values.emplace_back(Setting::ScanMode, numberOrEmpty(choices.scanMode));
    values.emplace_back(Setting::RunMissedScan, flag(choices.runMissed));
    // Nothing scheduled before this moment counts as missed.
    values.emplace_back(Setting::ScheduleSaved, std::to_string(now));

    // Only the first failure is kept; later ones are dropped while the remaining values are still
    // written.
    std::optional<platform::WriteFailure> first;
    for (const auto& [setting, text] : values) {
        std::optional<platform::WriteFailure> failure = storeSetting(setting, text);
        if (failure && !first)
            first = std::move(failure);
    }
    return first;
}

}  // namespace shell
