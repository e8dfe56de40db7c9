/*
 * Turns the download page's numbers into text: byte sizes as Bytes, KB or MB, seconds and counters
 * as HH:MM:SS, and speeds in Kbps. The numeric formatters print with snprintf into a 64-byte
 * buffer and return it as a string, and sizes above 1 MiB also pass through withThousands.
 */
#include "nvlive/transfer_texts.h"

#include <cstdio>

namespace nvlive {

namespace {

std::string twoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// "1234567.89" as "1,234,567.89".
std::string withThousands(const std::string& number)
{
    const auto dot = number.find('.');
    std::string whole = number.substr(0, dot);
    // Commas go in from the right of the whole part: for "1234567" i is 4, then 1, giving
    // "1,234,567"; stopping at i > 0 keeps a comma from leading.
    for (auto i = static_cast<long>(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(static_cast<std::size_t>(i), ",");
    return whole + number.substr(dot);
}

}  // namespace

std::string sizeText(double bytes)
{
    constexpr double kKilo = 1024.0;
    constexpr double kMega = 1048576.0;
    if (bytes < kKilo)
        return std::to_string(static_cast<long long>(bytes)) + " Bytes";
    // Exactly 1 MiB still shows as "1024.00 KB"; only larger values switch to MB.
    if (bytes <= kMega)
        return twoDecimals(bytes / kKilo) + " KB";
    return withThousands(twoDecimals(bytes / kMega)) + " MB";
}

std::string clockText(long long hours, long long minutes, long long seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, seconds);
    return text;
}

std::string ConvertTime(long long seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Negative counts become zero; 3725 seconds splits into 1, 2 and 5 and shows as "01:02:05".
    return clockText(seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::string speedText(double kiloBytesPerSecond)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", kiloBytesPerSecond);
    std::string result = text;
    // Only the leading zero of a value under one goes: "0.50" becomes ".50", "10.50" stays.
    if (result.starts_with("0."))
        result.erase(0, 1);
    return result + " Kbps";
}

}  // namespace nvlive
