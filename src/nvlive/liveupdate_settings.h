#pragma once
// The settings of LiveUpdate: text values under one key of the local
// machine, each with its default when missing. A value that is not a number
// counts as 0 where a number is expected.

#include <cstdint>
#include <string>
#include <string_view>

namespace nvlive {

inline constexpr std::string_view kSettingsKey = "\\Software\\liveupdate\\Settings";

struct LiveUpdateSettings {
    bool proxyUse = false;  // "Proxy Use" is exactly 1
    std::string proxyIp;    // "Proxy IP"
    std::string proxyPort;  // "Proxy Port"
    bool proxyFtp = false;  // "Proxy FTP", read as a boolean
    bool rollback = true;   // "Rollback" not 0
    std::int16_t rollbackAmount = 1024;
    bool clipboard = true;      // "Clipboard" not 0
    bool downloadDrop = false;  // "Download Drop" is exactly 1
    int ftpTimeout = 30;        // seconds; 0 is taken as 30
    bool ftpPassive = true;     // "FTP PASV" not 0
};

LiveUpdateSettings readLiveUpdateSettings();

// The leading decimal number of a text ("12abc" is 12), 0 when there is none.
long long numericValue(std::string_view text);

}  // namespace nvlive
