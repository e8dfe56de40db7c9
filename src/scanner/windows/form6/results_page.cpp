/*
 * Gives the results logic one place to work the results tree, the delete button, the select-all
 * check box and the dialogs, without reaching into Qt widgets itself. Row ticks pass through the
 * shared isRowTicked and setRowTicked helpers. Rows are removed by index, and questions are asked
 * as modal Yes/No boxes.
 */
#include "scanner/windows/form6/results_page.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/windows/form6/record_list.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTreeWidget>

namespace page {

using controls::toQString;

// Only references are kept, so the tree, both buttons and the window must outlive this object.
ResultsPage::ResultsPage(QTreeWidget& view3, QAbstractButton& Command15, QAbstractButton& Check1, QWidget& window)
    : view3_(view3), Command15_(Command15), Check1_(Check1), window_(window)
{
}

bool ResultsPage::isTicked(std::size_t row) const
{
    return isRowTicked(view3_, row);
}

void ResultsPage::setTicked(std::size_t row, bool ticked)
{
    setRowTicked(view3_, row, ticked);
}

void ResultsPage::removeRow(std::size_t row)
{
    // takeTopLevelItem detaches the row from the tree, and the delete then frees it. Rows below it
    // move up one index, so a caller that removes several rows should work from the last one up.
    delete view3_.takeTopLevelItem(static_cast<int>(row));
}

void ResultsPage::setDeleteEnabled(bool enabled)
{
    Command15_.setEnabled(enabled);
}

void ResultsPage::setSelectAllCaption(std::string_view caption)
{
    // The same text goes to the visible caption and to the name a screen reader speaks, so the two
    // cannot drift apart.
    Check1_.setText(toQString(caption));
    Check1_.setAccessibleName(toQString(caption));
}

void ResultsPage::pump()
{
    // This runs any pending events, such as repaints and clicks, so the window stays responsive
    // during a long loop over rows.
    QCoreApplication::processEvents();
}

bool ResultsPage::askYesNo(std::string_view title, std::string_view text)
{
    controls::MessageRequest request;
    // The box uses the critical icon, and only a Yes answer returns true; No, or closing the box,
    // returns false.
    request.icon = QMessageBox::Critical;
    request.title = toQString(title);
    request.text = toQString(text);
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    return controls::showMessageBox(&window_, request) == QMessageBox::Yes;
}

}  // namespace page
