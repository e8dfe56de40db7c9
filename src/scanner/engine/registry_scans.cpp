/*
 * Gathers the files that Run values, the Startup folder, desktop autostart entries and class
 * registrations start, and scans them. Each scan fills entryFiles and List10 pairwise, appends
 * List10 to foundRecords, then gives scanlist a callback that turns the record at an entry's index
 * into its source detail. The class scan also removes each threat's registration. List8 is scratch
 * space for enumerated names.
 */
#include "scanner/engine/registry_scans.h"

#include "platform/files.h"
#include "platform/startup_programs.h"
#include "platform/text.h"
#include "scanner/shell/settings_store.h"

namespace engine {

namespace {

// Searched in this order, not by position: the first listed extension found anywhere in the text
// wins.
constexpr std::array<std::string_view, 14> kExtensions{".exe", ".dll", ".msi", ".bat", ".com", ".hta", ".pif",
                                                       ".scr", ".ocx", ".cmd", ".vbs", ".js",  ".reg", ".cpl"};
constexpr std::string_view kClassesKey = "CLSID\\";

// The text of a value, or nothing when it yields none (missing, blank, or
// of a type other than a plain string).
std::optional<std::string> valueText(std::string_view hive, std::string_view key, std::string_view valueName)
{
    std::string text;
    if (!shell::RegGetString(shell::RootKeyFromName(hive), key, valueName, text) || platform::trimSpaces(text).empty())
        return std::nullopt;
    return text;
}

std::string joinedRecord(std::initializer_list<std::string_view> fields)
{
    std::string record;
    for (std::string_view field : fields) {
        if (!record.empty())
            record += '|';
        record += field;
    }
    return record;
}

// Position 9 of a lookup item: the record with its "|" turned into "\".
std::string recordDetail(std::string record)
{
    // For example "HKCR|CLSID\{x}" becomes "HKCR\CLSID\{x}".
    for (char& c : record) {
        if (c == '|')
            c = '\\';
    }
    return record;
}

}  // namespace

std::string valuetopath(std::string_view value)
{
    std::string text;
    for (char c : platform::trimSpaces(value)) {
        if (c != '"')
            text += c;
    }
    text = platform::lowerCase(text);
    std::size_t start = std::string::npos;
    for (std::string_view extension : kExtensions) {
        start = text.find(extension);
        if (start != std::string::npos)
            break;
    }
    // Keeps the extension's four characters and one more: for c:\a.exe /x, ".exe" starts at 4, so
    // 9 characters give "c:\a.exe " with its blank. With no extension, "notepad" gives "note";
    // substr clamps at the text's end.
    const std::size_t length = start == std::string::npos ? 4 : start + 1 + 4;
    return text.substr(0, length);
}

std::string autostartRecord(std::string_view folder, std::string_view entryName, std::string_view program)
{
    return joinedRecord({kAutostartRoot, folder, entryName, program});
}

std::optional<AutostartRecord> parseAutostartRecord(std::string_view record)
{
    std::vector<std::string> fields;
    while (true) {
        const std::size_t bar = record.find('|');
        fields.emplace_back(record.substr(0, bar));
        // Splitting at every bar means a trailing bar adds an empty last field.
        if (bar == std::string_view::npos)
            break;
        record.remove_prefix(bar + 1);
    }
    // Exactly four fields are accepted, so a program path holding "|" makes the record be
    // rejected.
    if (fields.size() != 4 || fields[0] != kAutostartRoot)
        return std::nullopt;
    return AutostartRecord{fields[1], fields[2], fields[3]};
}

RegistryScans::RegistryScans(ScanLoop& loop, ScanView& view) : loop_(loop), view_(view) {}

void RegistryScans::fEnumKey(std::string_view hive, std::string_view key)
{
    platform::HKEY open{};
    // A key that will not open leaves List8 as it was; both callers clear it beforehand.
    if (platform::RegOpenKeyExA(shell::RootKeyFromName(hive), key, platform::KEY_ENUMERATE_SUB_KEYS, &open)
        != platform::ERROR_SUCCESS)
        return;
    std::string name;
    for (std::uint32_t index = 0;; ++index) {
        view_.pump();
        // Enumeration ends at the first failing index, whether past the last subkey or on an
        // error.
        if (platform::RegEnumKeyA(open, index, name) != platform::ERROR_SUCCESS)
            break;
        const std::string_view trimmed = platform::trimSpaces(name);
        if (trimmed.empty())
            continue;
        // Names are stored trimmed, and blank ones are dropped, unlike the value enumeration
        // below, which keeps names as read.
        List8.emplace_back(trimmed);
        view_.setLabel("Label1", "Now Checking " + std::string(trimmed));
    }
    platform::RegCloseKey(open);
}

void RegistryScans::fEnumValuea(std::string_view hive, std::string_view key)
{
    platform::HKEY open{};
    if (platform::RegOpenKeyExA(shell::RootKeyFromName(hive), key, platform::KEY_QUERY_VALUE, &open)
        != platform::ERROR_SUCCESS)
        return;
    std::string name;
    for (std::uint32_t index = 0;; ++index) {
        view_.pump();
        if (platform::RegEnumValueA(open, index, name) != platform::ERROR_SUCCESS)
            break;
        List8.push_back(name);
    }
    platform::RegCloseKey(open);
}

// The two pushes keep entryFiles and List10 index-aligned, which the sourceDetail callbacks rely
// on when they look up List10 by entry index.
void RegistryScans::addRunEntry(std::string path, std::string record)
{
    entryFiles.push_back(std::move(path));
    List10.push_back(std::move(record));
}

void RegistryScans::searchprogramfilespath()
{
    loop_.Text5.clear();
    List10.clear();
    entryFiles.clear();

    // List8 is cleared before each value enumeration, so names from different keys never mix.
    for (const RunLocation& location : kRunLocations) {
        List8.clear();
        fEnumValuea(location.hive, location.key);
        for (const std::string& valueName : List8) {
            auto text = valueText(location.hive, location.key, valueName);
            if (!text)
                continue;
            std::string path = valuetopath(*text);
            // A missing or empty file adds nothing; nothing is created.
            if (platform::FileLength(path) < 1)
                continue;
            addRunEntry(path, joinedRecord({location.hive, location.key, valueName, path}));
        }
    }

    if (auto folder = platform::startupFolder()) {
        for (const platform::FolderEntry& file : platform::listFolder(*folder, "*")) {
            // Startup folder files carry an empty record, so their source detail is empty.
            if (!file.isDirectory)
                addRunEntry(*folder + "\\" + file.name, {});
        }
    }
    const platform::AutostartListing autostart = platform::autostartEntries();
    for (const platform::AutostartEntry& entry : autostart.entries) {
        for (const std::string& program : entry.programs) {
            // Autostart programs, like Run values, are taken only when they exist with at least
            // one byte.
            if (platform::FileLength(program) >= 1)
                addRunEntry(program, autostartRecord(entry.folder, entry.id, program));
        }
    }
    // An entry file that is a pipe, a device or too large is not read.
    for (const std::string& file : autostart.unreadable) {
        if (loop_.unreadable)
            loop_.unreadable(file);
    }

    foundRecords.insert(foundRecords.end(), List10.begin(), List10.end());
    SourceRun run;
    run.source = ScanSource::RunEntry;
    run.sourceDetail = [this](std::size_t index) { return recordDetail(List10[index]); };
    loop_.scanlist(run, entryFiles);
}

void RegistryScans::searchprogramfilesinclsid()
{
    List8.clear();
    loop_.Text5.clear();
    List10.clear();
    entryFiles.clear();

    // Registry key names ignore case, so "clsid" opens the same key that the records name with
    // kClassesKey.
    fEnumKey("HKCR", "clsid");
    for (const std::string& name : List8) {
        const std::string key = std::string(kClassesKey) + name;
        // The empty value name reads the key's default value, which names the server file.
        auto text = valueText("HKCR", key + "\\InprocServer32", "");
        if (!text)
            continue;
        view_.setLabel("Label1", "Now Checking " + name);
        std::string path = valuetopath(*text);
        // Only existence is checked here, not a length of at least one byte as for Run values.
        if (platform::FileExists(path))
            addRunEntry(std::move(path), joinedRecord({"HKCR", key}));
    }

    foundRecords.insert(foundRecords.end(), List10.begin(), List10.end());
    SourceRun run;
    run.source = ScanSource::ClassRegistration;
    run.sourceDetail = [this](std::size_t index) { return recordDetail(List10[index]); };
    run.onThreat = [this](std::size_t index) {
        const std::string_view record = List10[index];
        // The class name follows "CLSID\" in the record, which addRunEntry stored with
        // kClassesKey: "HKCR|CLSID\{x}" gives "{x}".
        const std::string className(record.substr(record.find(kClassesKey) + kClassesKey.size()));
        // Removed whatever the threat policy says; a registration that
        // cannot be removed stays, and the scan goes on.
        static_cast<void>(shell::DeleteKeyTree(std::string(kClassesKey) + className + "\\InprocServer32",
                                               platform::HKEY_CLASSES_ROOT));
    };
    loop_.scanlist(run, entryFiles);
}

}  // namespace engine
