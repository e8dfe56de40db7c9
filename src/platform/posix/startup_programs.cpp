// The Wine prefix's Startup folder and the freedesktop autostart entries.

#include "platform/startup_programs.h"

#include "platform/files.h"
#include "platform/text.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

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

// The keys of the [Desktop Entry] group; localised keys ("Name[de]") are
// not needed here and are left out.
std::map<std::string, std::string> desktopEntry(const fs::path& file)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inGroup || line.starts_with('#') || eq == std::string::npos)
            continue;
        std::string key(trimBlanks(std::string_view(line).substr(0, eq)));
        if (key.find('[') == std::string::npos)
            keys.emplace(std::move(key), std::string(trimBlanks(std::string_view(line).substr(eq + 1))));
    }
    return keys;
}

// The first argument of an Exec line: the string escapes of a desktop
// entry value first, then the quoting rules of the Exec key.
std::string programOf(std::string_view exec)
{
    std::string value;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            const char next = exec[++i];
            value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            value += exec[i];
        }
    }
    std::string program;
    std::size_t i = value.find_first_not_of(' ');
    if (i == std::string::npos)
        return {};
    if (value[i] != '"')
        return value.substr(i, value.find(' ', i) - i);
    for (++i; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        program += value[i];
    }
    return program;
}

bool isExecutableFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// A program name as the desktop finds it: a name without "/" is looked up
// in PATH; nullopt when it is not found there.
std::optional<fs::path> programPath(const std::string& program)
{
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string::npos)
        return fs::path(program);
    const char* path = environment("PATH");
    for (const std::string& folder : split(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        fs::path candidate = fs::path(folder) / program;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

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
        return it == entry.end() ? std::string() : it->second;
    };
    if (value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false")
        return false;
    if (entry.contains("OnlyShowIn") && !listsCurrentDesktop(value("OnlyShowIn")))
        return false;
    if (listsCurrentDesktop(value("NotShowIn")))
        return false;
    if (entry.contains("TryExec")) {
        auto tryExec = programPath(value("TryExec"));
        if (!tryExec || !isExecutableFile(*tryExec))
            return false;
    }
    return true;
}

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
    if (const char* config = environment("XDG_CONFIG_HOME"); config && *config == '/')
        return fs::path(config) / "autostart";
    const fs::path home = homeFolder();
    if (!home.is_absolute())
        return std::nullopt;
    return home / ".config" / "autostart";
}

std::vector<AutostartEntry> autostartEntries()
{
    std::vector<AutostartEntry> entries;
    std::set<std::string> seen;
    for (const fs::path& folder : autostartFolders()) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().native();
            if (name.ends_with(".desktop"))
                names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // The entry of the earliest folder wins, even when it starts
            // nothing: that is how a user switches a system entry off.
            if (!seen.insert(name).second)
                continue;
            const auto entry = desktopEntry(folder / name);
            if (!startsSomething(entry))
                continue;
            auto exec = entry.find("Exec");
            auto program = programPath(exec == entry.end() ? std::string() : programOf(exec->second));
            if (program)
                entries.push_back({name, toWindowsPath(folder), toWindowsPath(*program)});
        }
    }
    return entries;
}

}  // namespace platform
