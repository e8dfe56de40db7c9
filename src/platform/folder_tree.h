#pragma once
// Deleting a folder with everything in it, as the scripting file-system
// object's forced DeleteFolder does: read-only contents go too. A caller
// may limit what goes to the files a rule allows, and may look first at
// what a tree holds.
//
// Trees are walked without following links and without a limit on their
// depth: no descriptor is held per level, and each step back up is checked
// to reach the very folder the walk came down from.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Whether a file, by its name, may be deleted with its tree. Links and
// folders are not asked: links go as links, folders go once empty.
using DeletableFile = std::function<bool(std::string_view name)>;

// Deletes the folder a Windows path names and everything below it. Links
// met on the way are removed as links, never followed; a link in the
// path's own place is removed and nothing it points to is touched. With a
// rule, files it refuses (and pipes, devices and the like) stay, and so do
// the folders that hold them. False when anything is left (no rights, a
// refused file, a folder moved away while it was emptied).
[[nodiscard]] bool DeleteFolderTree(std::string_view windowsPath, const DeletableFile& deletable = {});

enum class TreeContents {
    OnlyDeletable,  // folders, links and files the rule allows; nothing else
    HoldsOther,     // a file the rule refuses, or something that is no file
    Unreadable,     // the tree, or a folder of it, could not be looked through
};

struct TreeSurvey {
    TreeContents contents = TreeContents::Unreadable;
    std::string at;  // the Windows path of the first thing met that is not deletable or not readable
};

// Looks through a tree as DeleteFolderTree with that rule would take it,
// changing nothing, and stops at the first thing the rule would leave.
TreeSurvey surveyFolderTree(std::string_view windowsPath, const DeletableFile& deletable);

}  // namespace platform
