#pragma once
// The scheduled scan's copy of the schedule in memory (sched) and the two
// tests the schedule timer makes: the day test, from the long weekday name
// in the system's language, and the time test.

#include "scanner/shell/settings.h"

#include <array>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

enum class ScheduledScan { None, Quick, Smart };

// The weekday flags, Monday first.
inline constexpr std::array<Setting, 7> kWeekdaySettings{
    Setting::EveryMonday, Setting::EveryTuesday,  Setting::EveryWednesday, Setting::EveryThursday,
    Setting::EveryFriday, Setting::EverySaturday, Setting::EverySunday};

struct Schedule {
    std::string startHour;  // "starthour", as stored
    std::string startMinute;
    std::array<long long, 7> weekdays{};  // "everyweek_mon" to "everyweek_sun"
    long long everyDay = 0;               // "everyweek_all"
    long long shutdown = 0;
    long long scanMode = 0;  // 1 quick, 2 smart
    bool runMissed = false;  // the box "Run a missed scheduled scan when the scanner starts"

    // The scan mode's scan; None for any other mode.
    ScheduledScan scan() const;
};

// Reloads the copy from the settings.
Schedule sched();

// 1 Monday to 7 Sunday from the first two letters of a lower-cased long
// weekday name ("sa" 6, "su" 7, "mo" 1, "tu" 2, "we" 3, "th" 4, "fr" 5);
// 0 for a name that begins otherwise, as most languages' names do.
int weekdayNumber(std::string_view longName);

// The every-day flag is 1, or weekday (0 for none) has its flag at 1.
bool dayTest(const Schedule& schedule, int weekday);
// The start hour and minute, read as numbers, are the hour and minute given.
bool timeTest(const Schedule& schedule, int hour, int minute);

// The long weekday name of a moment in the system's language.
using WeekdayName = std::function<std::string(std::time_t)>;

// The latest moment at or before now, within the last week, at which the
// schedule was due: the start hour and minute of a day that passes the day
// test. Nothing when no such day exists or the stored time is not a time
// of day.
std::optional<std::time_t> lastDueTime(const Schedule& schedule, std::time_t now, const WeekdayName& weekdayName);

}  // namespace shell
