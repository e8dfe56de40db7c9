/*
 * Most UpdateRunView calls land in a public field that a test reads afterwards: pages,
 * checkingStatus and messages keep every call in order, while the other fields keep only the
 * latest value. Answers are taken from the front of answers, one per Yes/No message. pump lets
 * queued Qt events run, so timers and sockets started by the run can make progress while the run
 * waits.
 */
#pragma once
// A LiveUpdate window that records what the update run shows and answers
// its Yes/No questions from a script (No when none is left), for tests of
// the run without windows.

#include "nvlive/update_run_view.h"

#include <QCoreApplication>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class RecordingUpdateView : public nvlive::UpdateRunView {
public:
    void showPage(nvlive::UpdatePage page) override { pages.push_back(page); }
    void setAnimationRunning(bool running) override { animation = running; }
    void setCheckingStatus(const std::string& text) override { checkingStatus.push_back(text); }
    void showOffered(const std::vector<nvlive::CatalogueItem>& items) override { offered = items; }
    void setDescription(const std::string& text) override { description = text; }
    // Replaces all three fields at once; later setReceived calls edit these stored rows.
    void showSelection(const std::vector<nvlive::DownloadRow>& shownRows, const std::string& shownCount,
                       const std::string& shownTotal) override
    {
        rows = shownRows;
        count = shownCount;
        total = shownTotal;
    }
    // at() throws std::out_of_range when row is past the rows last given to showSelection, so a
    // stray row index fails the test loudly.
    void setReceived(int row, const std::string& text) override { rows.at(std::size_t(row)).received = text; }
    void setOverallProgress(int value, int maximum) override
    {
        overall = value;
        overallMaximum = maximum;
    }
    void setClosingMessage(const std::string& text) override { closing = text; }
    void setTopmost(bool on) override { topmost = on; }
    // Only Yes/No messages take an answer; other messages, and Yes/No ones when answers is empty,
    // return false without touching the queue.
    bool showMessage(const nvlive::UpdateMessage& message) override
    {
        messages.push_back(message);
        if (message.buttons != nvlive::UpdateMessage::Buttons::YesNo || answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    // Runs pending events for at most 5 ms per call.
    void pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
    void endProgram() override { ended = true; }

    // Welcome when no page was shown yet.
    nvlive::UpdatePage page() const { return pages.empty() ? nvlive::UpdatePage::Welcome : pages.back(); }
    // The texts of the messages shown, in order.
    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& message : messages)
            texts.push_back(message.text);
        return texts;
    }

    std::vector<nvlive::UpdatePage> pages;
    bool animation = false;
    std::vector<std::string> checkingStatus;
    std::vector<nvlive::CatalogueItem> offered;
    std::string description;
    std::vector<nvlive::DownloadRow> rows;
    std::string count;
    std::string total;
    int overall = 0;
    int overallMaximum = 0;
    // Starting values for a run that never sets them.
    std::string closing = "No updates Available";
    bool topmost = true;
    std::vector<nvlive::UpdateMessage> messages;
    std::deque<bool> answers;
    bool ended = false;
};

}  // namespace testing_support
