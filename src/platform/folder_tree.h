#pragma once
// Deleting a folder with everything in it, as the scripting file-system
// object's forced DeleteFolder does: read-only contents go too.

#include <string_view>

namespace platform {

// Deletes the folder a Windows path names and everything below it. Links
// met on the way are removed as links, never followed; a link in the
// path's own place is removed and nothing it points to is touched. False
// when anything is left (no rights, a tree deeper than 256 folders).
[[nodiscard]] bool DeleteFolderTree(std::string_view windowsPath);

}  // namespace platform
