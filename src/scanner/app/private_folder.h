#pragma once
// The folder that holds the scanner's single-instance lock and local socket:
// $XDG_RUNTIME_DIR, or else the product's folder in the user's own cache.
// Another user must not be able to put a lock or a socket there first, so
// the folder is taken only when it is a real folder (not a link) owned by
// the user and closed to everyone else; and no name in the shared
// temporary folder is ever used, since any user can make it first.

#include "scanner/app/instance_protocol.h"

#include <optional>
#include <string>

namespace instance {

// Where the folder is for this user: $XDG_RUNTIME_DIR when set to an
// absolute path, else the user's cache folder (platform::userCacheFolder),
// made when missing. Nullopt when neither exists (no home either).
std::optional<std::string> privateFolderPath();

// Why path cannot hold the lock and socket; nullopt when it can.
[[nodiscard]] std::optional<Failure> checkPrivateFolder(const std::string& path);

// Creates the folder with mode 0700 when it is missing, then checks it.
[[nodiscard]] std::optional<Failure> makePrivateFolder(const std::string& path);

}  // namespace instance
