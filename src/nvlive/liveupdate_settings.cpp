/*
 * Reads LiveUpdate's settings from the local machine's registry key and turns each text into its
 * typed field. numericValue gives the leading number of a text, and booleanValue builds on it.
 * Each setting is read once through RegistrySettings with its own default text, which stands in
 * when the value cannot be read.
 */
#include "nvlive/liveupdate_settings.h"

#include "nvlive/registry_settings.h"
#include "platform/text.h"

#include <charconv>
#include <limits>

namespace nvlive {

long long numericValue(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (text.starts_with('+'))
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // An empty text, one with no leading digits, or a number past the long long range all give 0;
    // "-5" gives -5, since from_chars takes the minus sign itself.
    return error == std::errc{} ? value : 0;
}

namespace {

// A boolean conversion of a text: a number is true unless 0; the words
// "true" and "false" in any case; anything else (the empty text too) false.
bool booleanValue(std::string_view text)
{
    return platform::equalsIgnoringCase(text, "true") || numericValue(text) != 0;
}

}  // namespace

LiveUpdateSettings readLiveUpdateSettings()
{
    const RegistrySettings reg;
    const auto read = [&reg](std::string_view name, std::string_view fallback) {
        return reg.read(platform::HKEY_LOCAL_MACHINE, kSettingsKey, name, fallback);
    };
    LiveUpdateSettings settings;
    settings.proxyUse = numericValue(read("Proxy Use", "0")) == 1;
    settings.proxyIp = read("Proxy IP", "");
    settings.proxyPort = read("Proxy Port", "");
    settings.proxyFtp = booleanValue(read("Proxy FTP", ""));
    settings.rollback = numericValue(read("Rollback", "1")) != 0;
    const long long amount = numericValue(read("Rollback Amount", "1024"));
    // A value outside the int16 range, such as 40000, becomes 0 instead of wrapping.
    settings.rollbackAmount =
        amount >= std::numeric_limits<std::int16_t>::min() && amount <= std::numeric_limits<std::int16_t>::max()
        ? static_cast<std::int16_t>(amount)
        : std::int16_t{0};
    settings.clipboard = numericValue(read("Clipboard", "1")) != 0;
    settings.downloadDrop = numericValue(read("Download Drop", "0")) == 1;
    const long long timeout = numericValue(read("FTP Timeout", "30"));
    // Zero, negatives and anything over a day (86400 seconds) fall back to 30.
    settings.ftpTimeout = timeout <= 0 || timeout > 86400 ? 30 : static_cast<int>(timeout);
    settings.ftpPassive = numericValue(read("FTP PASV", "1")) != 0;
    return settings;
}

}  // namespace nvlive
