/*
 * Formats moments for display in the user's time locale, taken from the environment, with "C" as
 * the fallback; each call builds and frees its own locale object, leaving the program's global
 * locale alone.
 */
#include "platform/dates.h"

#include <clocale>

#include <locale.h>

namespace platform {

namespace {

// The moment in the user's locale for dates, whatever the program set for itself.
std::string inUsersLocale(std::time_t when, const char* format)
{
    std::tm local{};
    // A time that cannot be converted to local time gives an empty string.
    if (!::localtime_r(&when, &local))
        return {};
    locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!locale)
        locale = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    char text[128];
    // strftime_l returns 0 when the text would not fit in 128 bytes, and the result is then empty.
    std::size_t length = ::strftime_l(text, sizeof text, format, &local, locale);
    ::freelocale(locale);
    return std::string(text, length);
}

}  // namespace

std::string shortDate(std::time_t when)
{
    return inUsersLocale(when, "%x");
}

std::string shortDateTime(std::time_t when)
{
    return inUsersLocale(when, "%x %X");
}

std::string longWeekdayName(std::time_t when)
{
    return inUsersLocale(when, "%A");
}

std::string todayShortDate()
{
    return shortDate(std::time(nullptr));
}

}  // namespace platform
