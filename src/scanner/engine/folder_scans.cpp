#include "scanner/engine/folder_scans.h"

#include "platform/files.h"

#include <algorithm>

namespace engine {

namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

}  // namespace

FolderScans::FolderScans(ScanLoop& loop, ScanView& view) : loop_(loop), view_(view)
{
    search_.pump = [this] { view_.pump(); };
}

void FolderScans::search(const std::string& folder, std::string_view masks, std::vector<std::string>& entries)
{
    entries.clear();
    search_.found = [&](const std::string& where, const std::string& name) {
        view_.setLabel("Label1", "Loading file : " + where + name);
        entries.push_back(entryOf(where + name));
    };
    search_.searchinsubfolders = true;
    search_.findfiles(folder, masks);
    search_.found = nullptr;
}

void FolderScans::customscan(std::string_view Text6)
{
    loop_.testConnection(false);
    loop_.Text5.clear();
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
    std::string folder = platform::windowsFolder().substr(0, 255);
    if (folder.find(':') == std::string::npos)
        folder = platform::applicationFolder();
    search(folder, kSystemScanMasks, List4);

    SourceRun run;
    run.source = ScanSource::SystemFolder;
    loop_.scanlist(run, List4);
}

std::optional<std::string> folderFromTxtstart(std::string_view text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    std::string folder;
    for (char c : text.substr(first, text.find_last_not_of(' ') - first + 1)) {
        if (c != '"')
            folder += c;
    }
    return folder;
}

std::string entryOf(const std::string& path)
{
    std::string lower = lowered(path);
    if (lower == path || platform::resolvePath(lower) == platform::resolvePath(path))
        return lower;
    return path;
}

}  // namespace engine
