/*
 * Undoes what could start a removed threat again and queues the rest of its removal for after a
 * restart. It deletes registry values or disables autostart entries that name the file, writes
 * AppInit_DLLs, appends to the pending-removal list, and sets a one-time start entry. The
 * functions share no state, and the loop ignores the results of its registry changes.
 */
#include "scanner/response/removal_cleanup.h"

#include "platform/files.h"
#include "scanner/engine/registry_scans.h"
#include "scanner/response/autostart_override.h"
#include "scanner/shell/settings_store.h"

namespace response {

namespace {

// Splits on every '|' and keeps empty fields: "a||b" gives "a", "", "b", and text without a bar
// gives one field.
std::vector<std::string> splitFields(std::string_view record)
{
    std::vector<std::string> fields;
    for (;;) {
        std::size_t bar = record.find('|');
        fields.emplace_back(record.substr(0, bar));
        if (bar == std::string_view::npos)
            return fields;
        record.remove_prefix(bar + 1);
    }
}

}  // namespace

void removeRegistryReferences(std::string_view fileName, const std::vector<std::string>& List10)
{
    if (fileName.empty())
        return;
    for (const std::string& entry : List10) {
        // Positions counted from 1: the name must start at the 11th or later.
        std::size_t at = entry.find(fileName);
        if (at == std::string::npos || at < 10)
            continue;
        // An entry that parses as an autostart record is only disabled, never treated as a
        // registry value.
        if (auto autostart = engine::parseAutostartRecord(entry)) {
            static_cast<void>(disableAutostartEntry(autostart->entryName));
            continue;
        }
        std::vector<std::string> fields = splitFields(entry);
        // Missing fields are padded with empty strings, so an entry with fewer than three fields
        // still reaches fDeleteValue.
        fields.resize(std::max<std::size_t>(fields.size(), 3));
        static_cast<void>(shell::fDeleteValue(fields[0], fields[1], fields[2]));
    }
}

void resetAppInitDlls()
{
    for (std::string_view key : {"software\\Microsoft\\windows nt\\currentversion\\windows",
                                 "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows"})
        shell::RegSetString(platform::HKEY_LOCAL_MACHINE, key, "AppInit_DLLs", "0");
}

bool appendPendingRemoval(std::string_view appFolder, std::string_view path)
{
    return platform::appendToFile(std::string(appFolder) + "\\files.sig", std::string(path) + "\r\n");
}

bool writePendingRemovalEntry(std::string_view appFolder)
{
    return shell::RegSetString(platform::HKEY_LOCAL_MACHINE,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce", "norvaneserv",
                               std::string(appFolder) + "\\norvaneserv.exe");
}

}  // namespace response
