#pragma once
// The scan view of the command-line scanner: threats go to standard output
// as they are found; on a terminal, one progress line on standard error
// tells the files checked, the threats found, the speed of reading and the
// folder being read, and is cleared before anything else is printed.

#include "scanner/engine/scan_view.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace tools {

// The progress line for a terminal this many columns wide: the folder (a
// path as the user knows it) is cut from the left to fit.
std::string progressLine(int files, int threats, double megabytesPerSecond, std::string_view folder,
                         std::size_t columns);

class ConsoleView : public engine::ScanView {
public:
    // showProgress: draw the progress line (standard error is a terminal
    // and the user did not ask for quiet or JSON output).
    // showMessages: print the scan's messages (not when offline was asked for).
    ConsoleView(bool showProgress, bool showMessages);

    // Called for each threat row as it is added.
    std::function<void(const engine::ResultRow& row)> onThreat;

    void setLabel(std::string_view control, std::string_view text) override;
    void setProgressMaximum(int) override {}
    void setProgress(int) override {}
    void addResultRow(const engine::ResultRow& row) override;
    void setAreaThreats(engine::ScanArea, int) override {}
    void fileRead(std::string_view hashingPath, std::int64_t length) override;
    void showMessage(std::string_view title, std::string_view text) override;
    void pump() override;

    // A scan of a folder or a file (a Windows path) starts: its folder is
    // shown until the scan names another.
    void startTarget(std::string_view windowsPath, bool isFolder);
    // Clears the progress line.
    void finish();

private:
    bool showProgress_;
    bool showMessages_;
    std::size_t columns_ = 80;
    std::set<std::string> shown_;
    std::string folder_;  // a Windows path, turned into the user's form only when drawn
    int files_ = 0;
    int threats_ = 0;
    std::uint64_t bytes_ = 0;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace tools
