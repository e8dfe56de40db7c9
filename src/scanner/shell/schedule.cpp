/*
 * Builds the in-memory schedule from the settings and works out when it is due. sched reads every
 * stored value; hour and minute stay as stored text and are read as numbers only by the tests.
 * weekdayNumber turns a long weekday name into 1 to 7 by its first two letters, which dayTest
 * checks against the weekday flags. lastDueTime steps back from now a day at a time and returns
 * the first past start time whose weekday passes dayTest.
 */
#include "scanner/shell/schedule.h"

#include "platform/text.h"
#include "scanner/shell/settings.h"

namespace shell {

namespace {

// The first two letters of the English names, Monday first.
constexpr std::array<std::string_view, 7> kWeekdayStarts{"mo", "tu", "we", "th", "fr", "sa", "su"};
// A schedule repeats every week at the latest.
constexpr int kDaysLookedBack = 7;

}  // namespace

ScheduledScan Schedule::scan() const
{
    switch (scanMode) {
    case 1:
        return ScheduledScan::Quick;
    case 2:
        return ScheduledScan::Smart;
    default:
        return ScheduledScan::None;
    }
}

Schedule sched()
{
    Schedule schedule;
    schedule.startHour = readSetting(Setting::StartHour);
    schedule.startMinute = readSetting(Setting::StartMinute);
    for (std::size_t day = 0; day < kWeekdaySettings.size(); ++day)
        schedule.weekdays[day] = readSettingNumber(kWeekdaySettings[day]);
    schedule.everyDay = readSettingNumber(Setting::EveryDay);
    schedule.shutdown = readSettingNumber(Setting::Shutdown);
    schedule.scanMode = readSettingNumber(Setting::ScanMode);
    schedule.runMissed = readSettingTicked(Setting::RunMissedScan);
    return schedule;
}

int weekdayNumber(std::string_view longName)
{
    // A name shorter than two letters gives a shorter start, which matches no entry; "Saturday"
    // gives "sa", index 5, so 6.
    const std::string start = platform::lowerCase(longName.substr(0, 2));
    for (std::size_t day = 0; day < kWeekdayStarts.size(); ++day) {
        if (start == kWeekdayStarts[day])
            return static_cast<int>(day) + 1;
    }
    return 0;
}

bool dayTest(const Schedule& schedule, int weekday)
{
    if (schedule.everyDay == 1)
        return true;
    // A weekday of 0 from an unknown name fails the range check, so only the every-day flag can
    // pass it.
    return weekday >= 1 && weekday <= 7 && schedule.weekdays[std::size_t(weekday - 1)] == 1;
}

bool timeTest(const Schedule& schedule, int hour, int minute)
{
    return leadingNumber(schedule.startHour) == hour && leadingNumber(schedule.startMinute) == minute;
}

std::optional<std::time_t> lastDueTime(const Schedule& schedule, std::time_t now, const WeekdayName& weekdayName)
{
    const long long hour = leadingNumber(schedule.startHour);
    const long long minute = leadingNumber(schedule.startMinute);
    std::tm today{};
    // Out-of-range values are refused here because mktime would otherwise roll them over, turning
    // a minute of 75 into the next hour.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || !localtime_r(&now, &today))
        return std::nullopt;
    // Days 0 to 7 inclusive are eight days, so today's weekday a week ago is still checked when
    // today's start is not yet reached.
    for (int daysBack = 0; daysBack <= kDaysLookedBack; ++daysBack) {
        std::tm day = today;
        // A day of the month at zero or below is normalised by mktime into the previous month, so
        // on the 3rd five days back lands at the end of last month.
        day.tm_mday -= daysBack;
        day.tm_hour = static_cast<int>(hour);
        day.tm_min = static_cast<int>(minute);
        day.tm_sec = 0;
        day.tm_isdst = -1;  // whatever daylight saving time held on that day
        const std::time_t due = std::mktime(&day);
        // Today's start time still ahead of now is skipped, as is any time mktime cannot
        // represent.
        if (due == -1 || due > now)
            continue;
        if (dayTest(schedule, weekdayNumber(weekdayName(due))))
            return due;
    }
    return std::nullopt;
}

}  // namespace shell
