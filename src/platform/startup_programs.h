#pragma once
// What the desktop starts when the user logs in, besides the registry's Run
// entries: the user's Startup folder of the Wine prefix, and the programs
// of the freedesktop autostart entries.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The user's Startup folder of the Wine prefix ($WINEPREFIX, else ~/.wine)
// as a Windows path; nullopt when there is no prefix or no such folder.
std::optional<std::string> startupFolder();

// One autostart entry that the desktop starts.
struct AutostartEntry {
    std::string id;      // the entry's file name, "app.desktop"
    std::string folder;  // the folder holding the entry that wins, as a Windows path
    // The program its Exec line starts, then the programs that a wrapper
    // there runs (sh -c TEXT, env, nohup, setsid), each found on PATH, as
    // Windows paths.
    std::vector<std::string> programs;
};

// The autostart entries, and the entry files that could not be read: ones
// that are no regular file (a pipe, a link to a device) or too large.
struct AutostartListing {
    std::vector<AutostartEntry> entries;
    std::vector<std::string> unreadable;  // Windows paths
};

// The user's own autostart folder, where entries that override the
// system's go: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart (a
// relative XDG_CONFIG_HOME counts as unset); nullopt without a home.
std::optional<std::filesystem::path> userAutostartFolder();

// The entries of $XDG_CONFIG_HOME/autostart (~/.config/autostart) and of
// each $XDG_CONFIG_DIRS/autostart (/etc/xdg/autostart), by the freedesktop
// rules: an entry of an earlier folder hides an entry of the same name in
// a later one; an entry that is Hidden, that OnlyShowIn or NotShowIn keeps
// from the current desktop ($XDG_CURRENT_DESKTOP), that is switched off
// (X-GNOME-Autostart-enabled=false) or whose TryExec program is missing
// starts nothing. Each entry is read as the desktop reads it (see
// posix/desktop_entry.h). An entry file that cannot be read hides nothing.
// Ordered by folder, then by name.
AutostartListing autostartEntries();

}  // namespace platform
