#pragma once
// The Quarantine page (Frame5: view4, Command21 "Restore", Command20
// "Delete selected file") and the Recent scan page (Frame8: view5,
// chameleonButton3 "Clear Scan History") as logic over small views.

#include "scanner/response/action_feedback.h"
#include "scanner/response/quarantine.h"
#include "scanner/response/restore_question.h"
#include "scanner/response/text_records.h"

#include <string_view>
#include <vector>

namespace response {

// A list of three columns with a tick box per row, on a page whose
// buttons ask and report (action_feedback.h).
class RecordListView : public ActionFeedback {
public:
    virtual void clearRows() = 0;
    // name, date and path; `note` says what became of the file when its
    // action failed (empty otherwise).
    virtual void addRow(std::string_view name, std::string_view date, std::string_view path, std::string_view note) = 0;
    virtual bool isTicked(std::size_t row) const = 0;
    // A message box with the warning icon: what a click could not do, or
    // what of the list's file could not be read.
    virtual void showWarning(std::string_view text) = 0;
};

class QuarantinePageView : public RecordListView {
public:
    // "Restore" and "Delete selected file" together.
    virtual void setActionsEnabled(bool enabled) = 0;
    // A question with two answers, cancel the default; true for keep both.
    virtual bool askKeepBoth(const RestoreQuestion& question) = 0;
};

class QuarantinePage {
public:
    QuarantinePage(QuarantinePageView& view, QuarantineStore& store) : view_(view), store_(store) {}

    // The page is shown: its list is loaded from the index, and what of the
    // index could not be read is told.
    void show();
    // Command21_Click, "Restore": the ticked files go back where they were.
    void restoreTicked();
    // Command20_Click, "Delete selected file": the ticked copies are deleted.
    void deleteTicked();

private:
    std::vector<QuarantineRecord> ticked() const;
    // Loads the list; what could not be read, if anything.
    [[nodiscard]] std::optional<RecordReadProblem> fill();

    QuarantinePageView& view_;
    QuarantineStore& store_;
    std::vector<QuarantineRecord> shown_;
};

class HistoryPage {
public:
    explicit HistoryPage(RecordListView& view) : view_(view) {}

    // The list is loaded from the history file, and what of it could not be
    // read is told.
    void show();
    // chameleonButton3_Click, "Clear Scan History": the history is emptied.
    void clearScanHistory();

private:
    RecordListView& view_;
};

}  // namespace response
