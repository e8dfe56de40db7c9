// The Wine prefix's Startup folder and the freedesktop autostart entries.

#include "platform/startup_programs.h"

#include "platform/files.h"
#include "platform/posix/desktop_entry.h"
#include "platform/regular_file.h"
#include "platform/text.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

// An unset variable and an empty one are treated alike, as nullptr.
const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

// HOME wins. Without it, the password entry of the real user is used, and an empty path when there
// is none.
fs::path homeFolder()
{
    if (const char* home = environment("HOME"))
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user ? fs::path(user->pw_dir) : fs::path();
}

std::string userName()
{
    if (const char* name = environment("USER"))
        return name;
    const passwd* user = ::getpwuid(::getuid());
    return user ? std::string(user->pw_name) : std::string();
}

// Empty parts are dropped: "a::b:" yields {"a","b"}, and an empty text yields nothing.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        if (end != 0)
            parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

// A desktop entry is a few kilobytes; one this large is no entry.
constexpr std::size_t kMaxEntryBytes = 1 << 20;

bool isExecutableFile(const fs::path& path)
{
    std::error_code ec;
    // is_regular_file follows links, and access checks execute permission for the real user.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// A program name as the desktop finds it: a name without "/" is looked up
// in PATH; nullopt when it is not found there.
std::optional<fs::path> programPath(const std::string& program)
{
    if (program.empty())
        return std::nullopt;
    // A name with a "/" is taken from the folder the session starts in.
    if (program.find('/') != std::string::npos)
        return program.front() == '/' ? fs::path(program) : homeFolder() / program;
    const char* path = environment("PATH");
    // PATH unset or empty falls back to a fixed default list. Folders are tried in order, and the
    // first executable regular file wins.
    for (const std::string& folder : split(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        fs::path candidate = fs::path(folder) / program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

// True when any colon-separated name in XDG_CURRENT_DESKTOP appears in the semicolon-separated
// list. Without that variable it is false, so NotShowIn never hides an entry and OnlyShowIn always
// does.
bool listsCurrentDesktop(std::string_view list)
{
    const char* current = environment("XDG_CURRENT_DESKTOP");
    if (!current)
        return false;
    const std::vector<std::string> listed = split(list, ';');
    for (const std::string& desktop : split(current, ':')) {
        if (std::find(listed.begin(), listed.end(), desktop) != listed.end())
            return true;
    }
    return false;
}

bool startsSomething(const std::map<std::string, std::string>& entry)
{
    auto value = [&](const char* key) {
        auto it = entry.find(key);
        return it == entry.end() ? std::string() : desktopEntryString(it->second);
    };
    // Hidden and X-GNOME-Autostart-enabled are tested before the desktop lists and TryExec. Hidden
    // is read through desktopEntryString; the enabled key is read raw.
    if (desktopEntryTrue(value("Hidden")))
        return false;
    if (auto enabled = entry.find("X-GNOME-Autostart-enabled");
        enabled != entry.end() && !desktopEntryTrue(enabled->second))
        return false;
    // The key only has to be present, even with an empty list, for a match to be required.
    if (entry.contains("OnlyShowIn") && !listsCurrentDesktop(value("OnlyShowIn")))
        return false;
    if (listsCurrentDesktop(value("NotShowIn")))
        return false;
    // TryExec must resolve to an executable regular file. The extra check also covers names with a
    // slash, which programPath does not test.
    if (const std::string tryExec = value("TryExec"); !tryExec.empty()) {
        auto found = programPath(tryExec);
        if (!found || !isExecutableFile(*found))
            return false;
    }
    return true;
}

// The programs an entry starts, as Windows paths: its Exec program first;
// nothing when the desktop would not find it.
std::vector<std::string> programsOf(const std::map<std::string, std::string>& entry, const fs::path& file)
{
    auto exec = entry.find("Exec");
    if (exec == entry.end())
        return {};
    // The entry's file path, Name and Icon are handed to execArguments along with the Exec line.
    FieldValues fields;
    fields.location = file.string();
    if (auto name = entry.find("Name"); name != entry.end())
        fields.name = desktopEntryString(name->second);
    if (auto icon = entry.find("Icon"); icon != entry.end())
        fields.icon = desktopEntryString(icon->second);
    auto arguments = execArguments(exec->second, fields);
    if (!arguments)
        return {};
    std::vector<std::string> programs;
    // If the first program run cannot be found the entry yields nothing; later ones that cannot be
    // found are only skipped.
    for (const std::string& name : programsRun(*arguments)) {
        auto path = programPath(name);
        if (!path) {
            if (programs.empty())
                return {};  // the desktop starts nothing without its program
            continue;
        }
        programs.push_back(toWindowsPath(*path));
    }
    return programs;
}

// The user's own folder comes first, then each XDG_CONFIG_DIRS folder (default /etc/xdg) plus
// "autostart". This order decides which same-named entry autostartEntries keeps.
std::vector<fs::path> autostartFolders()
{
    std::vector<fs::path> folders;
    if (auto own = userAutostartFolder())
        folders.push_back(std::move(*own));
    const char* dirs = environment("XDG_CONFIG_DIRS");
    for (const std::string& dir : split(dirs ? dirs : "/etc/xdg", ':'))
        folders.push_back(fs::path(dir) / "autostart");
    return folders;
}

}  // namespace

std::optional<std::string> startupFolder()
{
    fs::path prefix;
    if (const char* wine = environment("WINEPREFIX"))
        prefix = wine;
    else
        prefix = homeFolder() / ".wine";
    // The prefix is WINEPREFIX, else ~/.wine. The newer AppData layout is tried before the older
    // "Start Menu" one, and the first that is a folder is returned as a Windows path.
    const fs::path user = prefix / "drive_c" / "users" / userName();
    for (const char* relative :
         {"AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup", "Start Menu/Programs/Startup"}) {
        std::error_code ec;
        if (fs::is_directory(user / relative, ec))
            return toWindowsPath(user / relative);
    }
    return std::nullopt;
}

std::optional<fs::path> userAutostartFolder()
{
    // XDG_CONFIG_HOME counts only when absolute. A home that is not absolute gives nullopt, and
    // then only the system folders are listed.
    if (const char* config = environment("XDG_CONFIG_HOME"); config && *config == '/')
        return fs::path(config) / "autostart";
    const fs::path home = homeFolder();
    if (!home.is_absolute())
        return std::nullopt;
    return home / ".config" / "autostart";
}

AutostartListing autostartEntries()
{
    AutostartListing listing;
    std::set<std::string> seen;
    for (const fs::path& folder : autostartFolders()) {
        std::vector<std::string> names;
        std::error_code ec;
        // A missing folder, or an error while listing, just ends that folder's names.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().native();
            if (name.ends_with(".desktop"))
                names.push_back(std::move(name));
        }
        // Entries within one folder are taken in name order, whatever order the directory returns.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // The entry of the earliest folder wins, even when it starts
            // nothing: that is how a user switches a system entry off.
            if (seen.contains(name))
                continue;
            const fs::path file = folder / name;
            const RegularFileRead read = readRegularFile(file, kMaxEntryBytes);
            // A name is not marked as seen when its file cannot be read, so a later folder's entry
            // with that name can still be used. Files that vanished are skipped without being
            // reported.
            if (read.failure) {
                if (*read.failure != ReadFailure::Missing)
                    listing.unreadable.push_back(toWindowsPath(file));
                continue;
            }
            seen.insert(name);
            const auto entry = desktopEntryKeys(read.bytes);
            if (!startsSomething(entry))
                continue;
            if (auto programs = programsOf(entry, file); !programs.empty())
                listing.entries.push_back({name, toWindowsPath(folder), std::move(programs)});
        }
    }
    return listing;
}

}  // namespace platform
