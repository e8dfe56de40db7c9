#pragma once
// The scan view of the command-line scanner: threats go to standard output
// as they are found, progress to the terminal on standard error.

#include "scanner/engine/scan_view.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>

namespace tools {

class ConsoleView : public engine::ScanView {
public:
    // showProgress: draw a progress line (stderr is a terminal).
    // showMessages: print the scan's messages (not when offline was asked for).
    ConsoleView(bool showProgress, bool showMessages);

    // Called for each threat row as it is added.
    std::function<void(const engine::ResultRow& row)> onThreat;

    void setLabel(std::string_view control, std::string_view text) override;
    void setProgressMaximum(int maximum) override { maximum_ = maximum; }
    void setProgress(int value) override { value_ = value; }
    void addResultRow(const engine::ResultRow& row) override;
    void setAreaThreats(engine::ScanArea, int) override {}
    void showMessage(std::string_view title, std::string_view text) override;
    void pump() override;

    // Clears the progress line.
    void finish();

private:
    bool showProgress_;
    bool showMessages_;
    std::set<std::string> shown_;
    std::string current_;
    int maximum_ = 0;
    int value_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace tools
