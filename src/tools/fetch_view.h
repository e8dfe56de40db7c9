#pragma once
// The download view of the command-line fetcher: it answers the questions
// the window would ask from the command line's options, keeps the reason a
// transfer failed, and on a terminal draws one progress line on standard
// error, cleared before anything else is printed.

#include "nvlive/download_view.h"

#include <chrono>
#include <optional>
#include <string>

namespace tools {

class FetchView : public nvlive::DownloadView {
public:
    // existing: the answer to "the file exists" (Cancel refuses the transfer).
    // showProgress: standard error is a terminal and the user wants the line.
    FetchView(nvlive::ExistChoice existing, bool showProgress);

    // A transfer into file begins: forgets the last one's outcome.
    void begin(const std::string& file);
    // The outcome of the transfer begun last, once it ended.
    const std::optional<nvlive::TransferOutcome>& outcome() const { return outcome_; }
    // Why it did not complete, in one line.
    std::string failureReason() const;
    // Clears the progress line.
    void clearProgress();

    nvlive::ExistChoice askFileExists() override;
    bool showMessage(const nvlive::TransferMessage& message) override;
    void setHeaderText(const std::string&) override {}
    void appendHeaderText(const std::string&) override {}
    void setLabel(nvlive::DownloadLabel label, const std::string& text) override;
    void setButtonEnabled(nvlive::DownloadButton, bool) override {}
    void setPauseCaption(const std::string&) override {}
    void setTimeLeftTimerEnabled(bool) override {}
    void showStatus(const std::string& text) override { status_ = text; }
    void showProgressBar() override {}
    void drawProgress(int) override {}
    void transferEnded(nvlive::TransferOutcome outcome) override { outcome_ = outcome; }

private:
    void drawProgress();

    nvlive::ExistChoice existing_;
    bool showProgress_;
    std::string file_;
    std::optional<nvlive::TransferOutcome> outcome_;
    bool refusedExisting_ = false;
    std::string message_;  // the last message the window would have shown
    std::string status_;
    std::string received_, size_, speed_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace tools
