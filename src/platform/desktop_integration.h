#pragma once
// What the user's desktop reads besides the registry: the autostart entry
// that starts the scanner with the session, and the "Scan with Norvane
// Anti Malware" action that the common file managers offer on folders,
// each written the way its file manager expects it:
//   - a desktop entry for folders (inode/directory), which every file
//     manager lists among the programs that open a folder;
//   - a service menu of KDE's file manager;
//   - a script of GNOME's file manager (its Scripts menu);
//   - a custom action of Xfce's file manager, kept among the user's own
//     actions in its actions file.
// Each is written whole and renamed into place, so a link planted at its
// name is replaced, never written through.

#include "platform/write_failure.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kFolderActionName = "Scan with Norvane Anti Malware";

// Where the files are for this user ($XDG_CONFIG_HOME and $XDG_DATA_HOME,
// else ~/.config and ~/.local/share under $HOME); nullopt without either.
std::optional<std::filesystem::path> sessionAutostartFile();
struct FolderActionFiles {
    std::filesystem::path desktopEntry;   // applications/norvane-scan-folder.desktop
    std::filesystem::path serviceMenu;    // kio/servicemenus/norvane-scan-folder.desktop
    std::filesystem::path script;         // nautilus/scripts/Scan with Norvane Anti Malware
    std::filesystem::path customActions;  // Thunar/uca.xml, shared with the user's own actions
};
std::optional<FolderActionFiles> folderActionFiles();

// Writes the autostart entry that starts program (no arguments) at login,
// or removes it. Nullopt when done, else what failed and why.
[[nodiscard]] std::optional<WriteFailure> setSessionAutostart(bool on, const std::filesystem::path& program);

// Writes every file-manager action running program with the chosen folder
// as its one argument, or removes them all (the user's other custom
// actions stay). An actions file that cannot be read as one is left as it
// is and reported. Nullopt when done, else the first failure.
[[nodiscard]] std::optional<WriteFailure> setFolderActions(bool on, const std::filesystem::path& program);

// One argument of a desktop entry's Exec line that gives text back exactly:
// quoted, escaped for the quoting and string rules, "%" doubled.
std::string desktopExecArgument(std::string_view text);

}  // namespace platform
