#include "scanner/response/store_pages.h"

#include "scanner/response/history.h"

namespace response {

void QuarantinePage::show()
{
    view_.clearRows();
    shown_ = store_.load();
    for (const QuarantineRecord& record : shown_)
        view_.addRow(record.name, record.date, record.path, {});
    view_.setActionsEnabled(!shown_.empty());
}

std::vector<QuarantineRecord> QuarantinePage::ticked() const
{
    std::vector<QuarantineRecord> records;
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        if (view_.isTicked(row))
            records.push_back(shown_[row]);
    }
    return records;
}

namespace {

std::string failureLines(std::string_view heading, const StoreActionResult& result)
{
    std::string text(heading);
    for (const platform::WriteFailure& failure : result.failures)
        text += "\n" + failure.text();
    return text;
}

}  // namespace

void QuarantinePage::Command21_Click()
{
    // Another file at a restored file's path is never replaced: the user
    // keeps both or cancels that file's restore.
    const StoreActionResult result = store_.restore(
        ticked(), [this](const QuarantineRecord& record) { return view_.askKeepBoth(restoreQuestion(record.path)); });
    show();
    view_.showDone(ActionDone::Restored, result.done);
    if (!result.failures.empty())
        view_.showWarning(failureLines("Not every ticked file was restored:", result));
}

void QuarantinePage::Command20_Click()
{
    const std::vector<QuarantineRecord> records = ticked();
    // A copy deleted from the quarantine cannot be restored any more.
    if (!records.empty() && !view_.confirm(Question::DeleteQuarantined))
        return;
    const StoreActionResult result = store_.remove(records);
    show();
    view_.showDone(ActionDone::DeletedFromQuarantine, result.done);
    if (!result.failures.empty())
        view_.showWarning(failureLines("Not every ticked file was deleted from the quarantine:", result));
}

void HistoryPage::show()
{
    view_.clearRows();
    for (const TextRecord& record : loadHistory())
        view_.addRow(field(record, 0), field(record, 1), field(record, 2), field(record, 3));
}

void HistoryPage::chameleonButton3_Click()
{
    if (!view_.confirm(Question::ClearHistory))
        return;
    static_cast<void>(clearHistory());
    view_.clearRows();
    view_.showDone(ActionDone::HistoryCleared, 0);
}

}  // namespace response
