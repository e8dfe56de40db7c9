// Dates and day names in the user's locale.

#include "platform/dates.h"
#include "support/scoped_environment.h"

#include <gtest/gtest.h>

using testing_support::ScopedEnvironment;

TEST(Dates, LongWeekdayNameInTheUsersLocale)
{
    // LC_ALL set to C selects the C locale, whose long weekday names are the English ones in the
    // table, whatever locale the machine runs in.
    ScopedEnvironment locale("LC_ALL", "C");
    const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int day = 0; day < 7; ++day) {
        std::tm local{};
        local.tm_year = 2026 - 1900;
        local.tm_mon = 11;
        local.tm_mday = 14 + day;  // Monday 14 December 2026 onwards
        local.tm_hour = 12;
        // tm_isdst -1 lets mktime work out daylight saving itself, and noon keeps every day clear
        // of a change at midnight.
        local.tm_isdst = -1;
        EXPECT_EQ(platform::longWeekdayName(std::mktime(&local)), names[day]) << day;
    }
}
