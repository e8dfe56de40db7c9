#pragma once
// Dates as the product writes them into its files.

#include <ctime>
#include <string>

namespace platform {

// A day in the user's short date format (LC_TIME's "%x"; the C locale
// gives "12/31/26").
std::string shortDate(std::time_t when);
// Today in the short date format.
std::string todayShortDate();
// A moment as the user's locale writes it: the short date, a space and the
// time (LC_TIME's "%x %X"; the C locale gives "12/31/26 23:59:58").
std::string shortDateTime(std::time_t when);
// The day's long weekday name in the user's language (LC_TIME's "%A"; the
// C locale gives "Wednesday").
std::string longWeekdayName(std::time_t when);

}  // namespace platform
