#pragma once
// Installed system-wide, the programs and their delivered data live in one
// folder that nobody but the package manager writes. Such a folder holds
// the list of what it delivers ("delivered.lst"), and every user runs with
// an application folder of their own, $XDG_DATA_HOME/norvane (else
// ~/.local/share/norvane), made from it on the first start: the delivered
// data is copied there and the windowed programs are linked there, so that
// "application folder\norvaneserv.exe" names a program that runs. A build
// folder has no such list and stays the application folder itself.
//
// The list has one line per delivered file, relative to the folder:
// "copy lang/english.ini" or "link norvaneantimalware.exe". The user's
// folder keeps, in "delivered.md5", the digest of each delivered file as it
// was last brought in, so that a newer delivery replaces only the files the
// user (or a database update) has not changed since.

#include "platform/write_failure.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

inline constexpr std::string_view kDeliveredList = "delivered.lst";
inline constexpr std::string_view kDeliveredRecord = "delivered.md5";

// $XDG_DATA_HOME/norvane, else ~/.local/share/norvane (a relative
// XDG_DATA_HOME counts as unset); nullopt without a home.
std::optional<std::filesystem::path> userApplicationFolder();

// Brings the files that installed delivers into user, which is made (for
// its owner alone) when missing: a missing file is copied, a file still as
// it was last delivered is replaced by a newer delivery, a file changed
// since is kept, and each link names the installed program. installed is
// only read. Nullopt when done; otherwise what could not be written and
// why (user is not a folder of this user's own, a copy failed, ...).
[[nodiscard]] std::optional<WriteFailure> seedApplicationFolder(const std::filesystem::path& installed,
                                                                const std::filesystem::path& user);

// Why this process runs with its installed folder as application folder
// although that folder is a system-wide installation: the user's own
// application folder could not be made. Nullopt when nothing went wrong.
std::optional<WriteFailure> applicationFolderFailure();

}  // namespace platform
