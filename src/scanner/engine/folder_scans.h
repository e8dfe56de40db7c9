#pragma once
// The two scans of a folder tree: the custom folder scan of a folder the
// user chose, and the system folder scan of the Windows folder.

#include "scanner/engine/folder_search.h"
#include "scanner/engine/scan_loop.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FolderScans {
public:
    FolderScans(ScanLoop& loop, ScanView& view);

    // Tests the connection, searches the folder in Text6 (the application
    // folder when it holds no ":") and scans what it finds.
    void customscan(std::string_view Text6);
    // Searches the Windows folder and scans what it finds.
    void searchwindowspath();

    // Lists each folder on a helper thread while the view pumps: for a
    // window, which a slow folder must never hold.
    void listFoldersAside() { search_.listAside = true; }

    // Raised for each folder (ending in "\") a search cannot list.
    std::function<void(const std::string& folder)> unreadableFolder;

    // The entries of the last search of each scan: the system folder scan
    // (List4) and the custom folder scan (view10).
    std::vector<std::string> systemFolderFiles;
    std::vector<std::string> view10;

private:
    void search(const std::string& folder, std::string_view masks, std::vector<std::string>& entries);

    ScanLoop& loop_;
    ScanView& view_;
    FolderSearch search_;
};

// The folder that text put into txtstart asks to scan: trimmed, double
// quotes removed; nullopt for an empty text.
std::optional<std::string> folderFromTxtstart(std::string_view text);

// The entry of a found file: its path in lower case, unless that names a
// different file (names that differ only in case), then the path as found.
std::string entryOf(const std::string& path);

}  // namespace engine
