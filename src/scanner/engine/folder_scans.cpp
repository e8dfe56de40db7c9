/*
 * Runs the two folder-tree scans. Each one fills its own entry list through a single FolderSearch,
 * whose callbacks send progress to the view and unreadable folders to unreadableFolder. It then
 * hands the ScanLoop a SourceRun naming the scan, together with that list.
 */
#include "scanner/engine/folder_scans.h"

#include "platform/files.h"
#include "platform/text.h"

namespace engine {

FolderScans::FolderScans(ScanLoop& loop, ScanView& view) : loop_(loop), view_(view)
{
    search_.pump = [this] { view_.pump(); };
    // unreadableFolder is looked up on each call, so it may be set or changed after construction.
    search_.unreadable = [this](const std::string& folder) {
        if (unreadableFolder)
            unreadableFolder(folder);
    };
}

void FolderScans::search(const std::string& folder, std::string_view masks, std::vector<std::string>& entries)
{
    entries.clear();
    // found captures entries by reference; it is cleared once the search returns so that no call
    // can reach the list afterwards.
    search_.found = [&](const std::string& where, const std::string& name) {
        view_.setLabel("Label1", "Loading file : " + where + name);
        entries.push_back(entryOf(where + name));
    };
    search_.includeSubfolders = true;
    search_.search(folder, masks);
    search_.found = nullptr;
}

void FolderScans::customscan(std::string_view Text6)
{
    loop_.testConnection(false);
    loop_.Text5.clear();
    // Text without a colon names no drive, so the application folder is searched instead.
    const std::string folder =
        Text6.find(':') == std::string_view::npos ? platform::applicationFolder() : std::string(Text6);
    search(folder, kCustomScanMasks, view10);

    SourceRun run;
    run.source = ScanSource::CustomFolder;
    loop_.scanlist(run, view10);
}

void FolderScans::searchwindowspath()
{
    loop_.Text5.clear();
    // The Windows folder is cut to 255 characters; if it lacks a colon, the application folder is
    // used instead.
    std::string folder = platform::windowsFolder().substr(0, 255);
    if (folder.find(':') == std::string::npos)
        folder = platform::applicationFolder();
    search(folder, kSystemScanMasks, systemFolderFiles);

    SourceRun run;
    run.source = ScanSource::SystemFolder;
    loop_.scanlist(run, systemFolderFiles);
}

std::optional<std::string> folderFromTxtstart(std::string_view text)
{
    const std::string_view trimmed = platform::trimSpaces(text);
    if (trimmed.empty())
        return std::nullopt;
    std::string folder;
    for (char c : trimmed) {
        // Quotes are removed wherever they stand, not only at the ends.
        if (c != '"')
            folder += c;
    }
    return folder;
}

std::string entryOf(const std::string& path)
{
    std::string lower = platform::lowerCase(path);
    // The drive letter alone names the same drive in either case.
    const std::size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    // With "C:\Temp\A.exe", the parts after the drive differ from "c:\temp\a.exe", so the lower
    // form is kept only when both resolve to the same path.
    if (std::string_view(lower).substr(drive) == std::string_view(path).substr(drive)
        || platform::resolvePath(lower) == platform::resolvePath(path))
        return lower;
    return path;
}

}  // namespace engine
