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
    std::string id;       // the entry's file name, "app.desktop"
    std::string folder;   // the folder holding the entry that wins, as a Windows path
    std::string program;  // the program its Exec line starts, as a Windows path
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
// starts nothing. Ordered by folder, then by name.
std::vector<AutostartEntry> autostartEntries();

}  // namespace platform
