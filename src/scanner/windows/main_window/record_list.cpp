/*
 * Shows records in a QTreeWidget for the response layer and asks its questions through message
 * boxes parented to the tree's window. While nothing waits and the tree has fewer than
 * kRowsPerSlice rows, addRow inserts directly. Otherwise it queues the row and starts a
 * zero-interval timer, and each timeout adds the next slice until the queue is drained and reset.
 * clearRows stops that timer first, so no rows from an earlier load arrive later.
 */
#include "scanner/windows/main_window/record_list.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/windows/main_window/action_feedback.h"
#include "scanner/windows/shown_path.h"

#include <QTreeWidget>

namespace page {

using controls::toQString;

RecordList::RecordList(QTreeWidget& tree, bool tickBoxes, QLabel& status, std::function<void(bool)> setActionsEnabled)
    : tree_(tree), status_(status), tickBoxes_(tickBoxes), setActionsEnabled_(std::move(setActionsEnabled))
{
    // With interval 0 the timer fires again as soon as pending events are handled, so painting and
    // clicks run between slices.
    filler_.setInterval(0);
    QObject::connect(&filler_, &QTimer::timeout, &filler_, [this] { addSlice(); });
}

void RecordList::clearRows()
{
    filler_.stop();
    waiting_.clear();
    nextWaiting_ = 0;
    tree_.clear();
}

QTreeWidgetItem* RecordList::makeItem(const Row& row) const
{
    const QString shownPath = shown::path(row.path);
    // The columns are name, date and path; the shown path is computed once and used both to form
    // the name and as the path column.
    auto* item = new QTreeWidgetItem({shown::name(row.name, shownPath), toQString(row.date), shownPath});
    if (tickBoxes_)
        item->setCheckState(0, Qt::Unchecked);
    if (!row.note.empty()) {
        for (int column = 0; column < 3; ++column)
            item->setToolTip(column, toQString(row.note));
    }
    return item;
}

void RecordList::addRow(std::string_view name, std::string_view date, std::string_view path, std::string_view note)
{
    Row row{std::string(name), std::string(date), std::string(path), std::string(note)};
    // With 255 rows shown and none waiting, the next row goes straight in, making 256. After that,
    // or while any row waits, rows queue behind the waiting ones so their order is kept.
    if (waiting_.empty() && static_cast<std::size_t>(tree_.topLevelItemCount()) < kRowsPerSlice) {
        tree_.addTopLevelItem(makeItem(row));
        return;
    }
    waiting_.push_back(std::move(row));
    if (!filler_.isActive())
        filler_.start();
}

void RecordList::addSlice()
{
    // Takes at most kRowsPerSlice rows from nextWaiting_. With 600 rows waiting, the slices add
    // 256, 256 and then 88, and the last slice stops the timer.
    const std::size_t end = std::min(waiting_.size(), nextWaiting_ + kRowsPerSlice);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(end - nextWaiting_));
    for (; nextWaiting_ < end; ++nextWaiting_)
        items.append(makeItem(waiting_[nextWaiting_]));
    tree_.addTopLevelItems(items);
    if (nextWaiting_ == waiting_.size()) {
        filler_.stop();
        // The reset lets the next batch start at index 0 on an empty queue.
        waiting_ = {};
        nextWaiting_ = 0;
    }
}

bool RecordList::isTicked(std::size_t row) const
{
    return isRowTicked(tree_, row);
}

void RecordList::setActionsEnabled(bool enabled)
{
    // Without a callback the call does nothing.
    if (setActionsEnabled_)
        setActionsEnabled_(enabled);
}

void RecordList::showWarning(std::string_view text)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = "Norvane Anti Malware Scanner";
    request.text = controls::toQString(text);
    controls::showMessageBox(tree_.window(), request);
}

bool RecordList::confirm(response::Question question)
{
    return confirmAction(tree_.window(), question);
}

void RecordList::showDone(response::ActionDone done, std::size_t count)
{
    showActionDone(status_, done, count);
}

bool RecordList::askKeepBoth(const response::RestoreQuestion& question)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Question;
    request.title = "Norvane Anti Malware Scanner";
    request.text = controls::toQString(question.text);
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::No;
    request.yesText = controls::toQString(question.keepBoth);
    request.noText = controls::toQString(question.cancel);
    // Only Yes, shown with the keep-both text, counts as keeping both; No, the default, or any
    // other answer gives false.
    return controls::showMessageBox(tree_.window(), request) == QMessageBox::Yes;
}

bool isRowTicked(const QTreeWidget& tree, std::size_t row)
{
    const QTreeWidgetItem* item = tree.topLevelItem(static_cast<int>(row));
    // A row still waiting in the queue, or an index past the end, has no item yet and reads as
    // unticked.
    return item && item->checkState(0) == Qt::Checked;
}

void setRowTicked(QTreeWidget& tree, std::size_t row, bool ticked)
{
    if (QTreeWidgetItem* item = tree.topLevelItem(static_cast<int>(row)))
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace page
