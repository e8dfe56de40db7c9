#pragma once
// A download page that records what the downloader shows and answers its
// questions from a script, for tests of the transfers.

#include "nvlive/download_view.h"

#include "support/qt_event_loop.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class RecordingDownloadView : public nvlive::DownloadView {
public:
    nvlive::ExistChoice askFileExists() override
    {
        ++existQuestions;
        return existAnswer;
    }
    bool showMessage(const nvlive::TransferMessage& message) override
    {
        messages.push_back(message);
        // A message box runs the window's events until it is answered.
        if (messageShownFor.count() > 0)
            runEventsUntil([] { return false; }, messageShownFor);
        if (retryAnswers.empty())
            return false;
        const bool retry = retryAnswers.front();
        retryAnswers.pop_front();
        return retry;
    }
    void setHeaderText(const std::string& text) override { header = text; }
    void appendHeaderText(const std::string& text) override { header += text; }
    void setLabel(nvlive::DownloadLabel label, const std::string& text) override { labels[label] = text; }
    void setButtonEnabled(nvlive::DownloadButton button, bool enabled) override { buttons[button] = enabled; }
    void setPauseCaption(const std::string& caption) override { pauseCaption = caption; }
    void setTimeLeftTimerEnabled(bool) override {}
    void showStatus(const std::string& text) override { status = text; }
    void showProgressBar() override { status.clear(); }
    void drawProgress(int percent) override { progress.push_back(percent); }
    void transferEnded(nvlive::TransferOutcome outcome) override
    {
        outcomes.push_back(outcome);
        if (onEnded)
            onEnded(outcome);
    }

    nvlive::ExistChoice existAnswer = nvlive::ExistChoice::Overwrite;
    int existQuestions = 0;
    std::deque<bool> retryAnswers;
    std::chrono::milliseconds messageShownFor{0};  // how long each message stays up
    std::vector<nvlive::TransferMessage> messages;
    std::string header;
    std::map<nvlive::DownloadLabel, std::string> labels;
    std::map<nvlive::DownloadButton, bool> buttons;
    std::string pauseCaption;
    std::string status;  // empty while the progress bar shows
    std::vector<int> progress;
    std::vector<nvlive::TransferOutcome> outcomes;
    // Called as each end is reported, to look at the transfer at that moment.
    std::function<void(nvlive::TransferOutcome)> onEnded;
};

}  // namespace testing_support
