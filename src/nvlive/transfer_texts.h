#pragma once
// The texts of the download page: sizes, times and speeds.

#include <string>

namespace nvlive {

// Below 1024 bytes "500 Bytes"; from 1024 "1.50 KB" (exactly 1024 is
// "1.00 KB"); above 1 MiB "2.00 MB", with thousands separators.
std::string sizeText(double bytes);

// "HH:MM:SS" of a number of seconds (75 is "00:01:15").
std::string ConvertTime(long long seconds);

// The elapsed-time counters as "HH:MM:SS".
std::string clockText(long long hours, long long minutes, long long seconds);

// A speed in thousands of bytes per second with two or three decimals and
// no leading zero ("12.50 Kbps", ".50 Kbps").
std::string speedText(double kiloBytesPerSecond);

}  // namespace nvlive
