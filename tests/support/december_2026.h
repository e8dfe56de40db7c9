#pragma once
// Moments of the schedule tests, in local time.

#include <ctime>

namespace testing_support {

// A local moment of December 2026: the 14th is a Monday, the 16th a Wednesday.
inline std::time_t december2026(int day, int hour, int minute, int second = 0)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace testing_support
