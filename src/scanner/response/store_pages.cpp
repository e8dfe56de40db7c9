/*
 * Runs the Quarantine and Recent scan pages over their views. The quarantine page keeps the
 * records it last loaded from the store's index in shown_, one per list row and in the same order,
 * so a tick on row n stands for shown_[n]. Restore and delete take the ticked records, let the
 * store act on them, reload the list from the index and then report the count done and any
 * failures. The history page reads the history file each time it is shown and keeps no records of
 * its own.
 */
#include "scanner/response/store_pages.h"

#include "scanner/response/history.h"

namespace response {

std::optional<RecordReadProblem> QuarantinePage::fill()
{
    // The rows are cleared first so that row numbers start again at 0 and stay in step with
    // shown_.
    view_.clearRows();
    QuarantineIndex index = store_.loadIndex();
    shown_ = std::move(index.records);
    for (const QuarantineRecord& record : shown_)
        view_.addRow(record.name, record.date, record.path,
                     record.copyRefused ? "its record names no copy in the quarantine folder" : std::string_view{});
    // With an empty index both buttons are disabled, so a click cannot reach the store with
    // nothing shown.
    view_.setActionsEnabled(!shown_.empty());
    return std::move(index.problem);
}

void QuarantinePage::show()
{
    // A problem reading the index is told only here; the reloads after restore and delete drop it.
    if (std::optional<RecordReadProblem> problem = fill())
        view_.showWarning(problem->text());
}

std::vector<QuarantineRecord> QuarantinePage::ticked() const
{
    std::vector<QuarantineRecord> records;
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        // ticked() relies on fill() having loaded the rows the user sees: the view's row number
        // indexes shown_ directly.
        if (view_.isTicked(row))
            records.push_back(shown_[row]);
    }
    return records;
}

namespace {

// The heading, then one line for each failure, each after a line feed.
std::string failureLines(std::string_view heading, const StoreActionResult& result)
{
    std::string text(heading);
    for (const platform::WriteFailure& failure : result.failures)
        text += "\n" + failure.text();
    return text;
}

}  // namespace

void QuarantinePage::restoreTicked()
{
    // Another file at a restored file's path is never replaced: the user
    // keeps both or cancels that file's restore.
    const StoreActionResult result = store_.restore(
        ticked(), [this](const QuarantineRecord& record) { return view_.askKeepBoth(restoreQuestion(record.path)); });
    // The store has changed the index, so the list is reloaded to match it before the count is
    // shown.
    static_cast<void>(fill());
    view_.showDone(ActionDone::Restored, result.done);
    if (!result.failures.empty())
        view_.showWarning(failureLines("Not every ticked file was restored:", result));
}

void QuarantinePage::deleteTicked()
{
    // With nothing ticked no question is asked; remove() then gets an empty list and the done
    // count is reported as it comes back.
    const std::vector<QuarantineRecord> records = ticked();
    // A copy deleted from the quarantine cannot be restored any more.
    if (!records.empty() && !view_.confirm(Question::DeleteQuarantined))
        return;
    const StoreActionResult result = store_.remove(records);
    static_cast<void>(fill());
    view_.showDone(ActionDone::DeletedFromQuarantine, result.done);
    if (!result.failures.empty())
        view_.showWarning(failureLines("Not every ticked file was deleted from the quarantine:", result));
}

void HistoryPage::show()
{
    view_.clearRows();
    const RecordFile history = readHistory();
    for (const TextRecord& record : history.records)
        view_.addRow(field(record, 0), field(record, 1), field(record, 2), field(record, 3));
    // The records that were read are shown even when some lines were left out; the warning follows
    // the list.
    if (history.problem)
        view_.showWarning(history.problem->text());
}

void HistoryPage::clearScanHistory()
{
    if (!view_.confirm(Question::ClearHistory))
        return;
    // The list is emptied and the clear reported without the history being read again.
    static_cast<void>(clearHistory());
    view_.clearRows();
    view_.showDone(ActionDone::HistoryCleared, 0);
}

}  // namespace response
