#include "platform/dates.h"

#include <clocale>

#include <locale.h>

namespace platform {

std::string shortDate(std::time_t when)
{
    std::tm local{};
    if (!::localtime_r(&when, &local))
        return {};
    // The user's locale for dates, whatever the program set for itself.
    locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!locale)
        locale = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    char text[64];
    std::size_t length = ::strftime_l(text, sizeof text, "%x", &local, locale);
    ::freelocale(locale);
    return std::string(text, length);
}

std::string todayShortDate()
{
    return shortDate(std::time(nullptr));
}

}  // namespace platform
