#pragma once
// The two scans of the files that the registry and the desktop make the
// system start or load: the Run-entry scan (the Run keys, the user's
// Startup folder and the desktop's autostart entries) and the
// class-registration scan (the in-process servers of registered classes).

#include "scanner/engine/scan_loop.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The file path that a registry value names, or the empty text: the value
// trimmed, without double quotes and in lower case, cut four characters
// after the start of the first listed extension it holds (so ".exe" keeps
// the blank before the arguments); the first four characters when it holds
// none.
std::string valuetopath(std::string_view value);

struct RunLocation {
    std::string_view hive;
    std::string_view key;
};
// The Run locations, in the order they are read.
inline constexpr std::array<RunLocation, 8> kRunLocations{{
    {"HKLM", "Software\\Microsoft\\windows\\currentversion\\run"},
    {"HKLM", "Software\\Microsoft\\windows\\currentversion\\RunOnce"},
    {"HKLM", "Software\\Microsoft\\windows\\currentversion\\RunServicesOnce"},
    {"HKLM", "Software\\Microsoft\\windows\\currentversion\\RunOnceEx"},
    {"HKCU", "Software\\Microsoft\\windows\\currentversion\\run"},
    {"HKCU", "Software\\Microsoft\\windows\\currentversion\\RunOnce"},
    {"HKCU", "Software\\Microsoft\\windows\\currentversion\\RunServicesOnce"},
    {"HKCU", "Software\\Microsoft\\windows\\currentversion\\RunOnceEx"},
}};

// The List10 record of a program that a desktop autostart entry starts:
// "XDG:AUTOSTART", the folder of the entry, its file name and the program,
// separated by "|" like the records of Run values (root, key, value name,
// path). The root names no hive and no file, so the value deletion of the
// results page passes it by; disabling the entry is the threat response's.
inline constexpr std::string_view kAutostartRoot = "XDG:AUTOSTART";
std::string autostartRecord(std::string_view folder, std::string_view entryName, std::string_view program);

struct AutostartRecord {
    std::string folder;     // Windows path of the folder holding the entry
    std::string entryName;  // "app.desktop"
    std::string program;
};
// Nullopt for a record of another kind.
std::optional<AutostartRecord> parseAutostartRecord(std::string_view record);

class RegistryScans {
public:
    RegistryScans(ScanLoop& loop, ScanView& view);

    // The Run-entry scan ("search program files path").
    void searchprogramfilespath();
    // The class-registration scan ("search program files in clsid"); the
    // registration of every threat found is removed.
    void searchprogramfilesinclsid();

    // Add the names of the subkeys, or of the values, of a key to List8.
    void fEnumKey(std::string_view hive, std::string_view key);
    void fEnumValuea(std::string_view hive, std::string_view key);

    std::vector<std::string> entryFiles;  // List4: the files of the last scan's entries
    std::vector<std::string> List10;      // where each entry came from ("" for the Startup folder)
    std::vector<std::string> List8;       // names found by the last enumeration
    // The List10 records of both scans together, kept for the results page
    // until the next scan starts: the class scan empties List10, and a
    // threat found through a Run value must still lose that value when the
    // user deletes it afterwards.
    std::vector<std::string> foundRecords;

private:
    void addRunEntry(std::string path, std::string record);

    ScanLoop& loop_;
    ScanView& view_;
};

}  // namespace engine
