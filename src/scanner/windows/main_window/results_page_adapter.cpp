/*
 * Adapts the results page's tree view, delete button, select-all box, status label and window to
 * the view interface the results-page actions use. Each method forwards to one Qt call or to a
 * helper shared by the main window, so the actions never touch widgets directly. The adapter holds
 * references only, so every referenced widget must outlive it. outcomeText supplies the text of a
 * row's "Action taken" column.
 */
#include "scanner/windows/main_window/results_page_adapter.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/windows/main_window/action_feedback.h"
#include "scanner/windows/main_window/record_list.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTreeWidget>

namespace page {

using controls::toQString;

QString outcomeText(engine::ThreatOutcome outcome)
{
    // Left and any value outside the listed cases both end up at the final return.
    switch (outcome) {
    case engine::ThreatOutcome::Left:
        break;
    case engine::ThreatOutcome::Deleted:
        return "Deleted";
    case engine::ThreatOutcome::Quarantined:
        return "Quarantined";
    case engine::ThreatOutcome::DeleteFailed:
        return "Deletion failed";
    case engine::ThreatOutcome::QuarantineFailed:
        return "Quarantine failed";
    }
    return "Left in place";
}

ResultsPageAdapter::ResultsPageAdapter(QTreeWidget& view3, QAbstractButton& Command15, QAbstractButton& Check1,
                                       QLabel& status, QWidget& window)
    : view3_(view3), Command15_(Command15), Check1_(Check1), status_(status), window_(window)
{
}

bool ResultsPageAdapter::isTicked(std::size_t row) const
{
    return isRowTicked(view3_, row);
}

void ResultsPageAdapter::setTicked(std::size_t row, bool ticked)
{
    setRowTicked(view3_, row, ticked);
}

void ResultsPageAdapter::removeRow(std::size_t row)
{
    // Rows below the removed one move up by one, so removing several rows should go from the last
    // upward. An out-of-range row yields a null item, which delete ignores.
    delete view3_.takeTopLevelItem(static_cast<int>(row));
}

void ResultsPageAdapter::setDeleteEnabled(bool enabled)
{
    Command15_.setEnabled(enabled);
}

void ResultsPageAdapter::setSelectAllCaption(std::string_view caption)
{
    Check1_.setText(toQString(caption));
    Check1_.setAccessibleName(toQString(caption));
}

void ResultsPageAdapter::pump()
{
    // Lets queued paint and input events run while a long action works through the ticked rows.
    QCoreApplication::processEvents();
}

bool ResultsPageAdapter::askYesNo(std::string_view title, std::string_view text)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.title = toQString(title);
    request.text = toQString(text);
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    // Only a Yes answer returns true; any other result of the box counts as no.
    return controls::showMessageBox(&window_, request) == QMessageBox::Yes;
}

void ResultsPageAdapter::showWarning(std::string_view title, std::string_view text)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = toQString(title);
    request.text = toQString(text);
    controls::showMessageBox(&window_, request);
}

bool ResultsPageAdapter::confirm(response::Question question)
{
    return confirmAction(&window_, question);
}

void ResultsPageAdapter::showDone(response::ActionDone done, std::size_t count)
{
    showActionDone(status_, done, count);
}

}  // namespace page
