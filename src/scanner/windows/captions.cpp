/*
 * Applies language texts to a window's controls by design name. apply looks up each caption's
 * control and hands it to setCaption or setColumn, which set text according to the control's type.
 * direction decides the layout direction by a majority vote of the captions' first strong
 * characters. applyAccessibleNames sets screen-reader names from the same captions.
 */
#include "scanner/windows/captions.h"

#include "controls/caption_fit.h"
#include "controls/text_conversion.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

namespace captions {

namespace {

void setColumn(QObject* control, int column, const QString& text)
{
    if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        tree->headerItem()->setText(column, text);
        // Titles are refitted after every change, because the new title can be longer than the old
        // one.
        controls::fitColumnTitles(tree->header());
    } else if (auto* table = qobject_cast<QTableWidget*>(control)) {
        // A column beyond the table's count is passed over, but the header is still refitted.
        if (column < table->columnCount())
            table->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        controls::fitColumnTitles(table->horizontalHeader());
    }
}

}  // namespace

void setCaption(QObject* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
        // Only labels and buttons are fitted. Group titles and action texts are set as they come.
        controls::fitCaption(label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
        controls::fitCaption(button);
    } else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(control))
        action->setText(text);
}

Qt::LayoutDirection direction(const std::vector<startup::Caption>& captions)
{
    int rightToLeft = 0;
    int leftToRight = 0;
    for (const startup::Caption& caption : captions) {
        // The direction of the first letter that has one.
        for (QChar c : controls::toQString(caption.text)) {
            // Digits, blanks and punctuation have no strong direction and are skipped. A caption
            // made only of them counts for neither side.
            const QChar::Direction d = c.direction();
            if (d == QChar::DirL) {
                ++leftToRight;
                break;
            }
            if (d == QChar::DirR || d == QChar::DirAL) {
                ++rightToLeft;
                break;
            }
        }
    }
    // A tie gives left to right. With 10 Arabic-starting captions and 3 Latin ones the result is
    // right to left.
    return rightToLeft > leftToRight ? Qt::RightToLeft : Qt::LeftToRight;
}

void apply(QObject* window, const std::vector<startup::Caption>& captions)
{
    for (const startup::Caption& caption : captions) {
        QString name = controls::toQString(caption.control);
        // For a column caption, index is the column number, not part of the name.
        if (caption.index >= 0 && !caption.column)
            name += '_' + QString::number(caption.index);
        // findChild searches only the children, so the window's own name is compared here
        // separately.
        QObject* control = window->objectName() == name ? window : window->findChild<QObject*>(name);
        if (control == nullptr)
            continue;
        QString text = controls::toQString(caption.text);
        if (caption.column)
            setColumn(control, caption.index, text);
        else
            setCaption(control, text);
    }
}

void applyAccessibleNames(QObject* window, const std::vector<startup::Caption>& captions)
{
    for (const startup::Caption& caption : captions) {
        // The name gets no index suffix here and only widgets match, so actions and control-array
        // elements get no accessible name. findChild also never matches the window itself.
        if (auto* control = window->findChild<QWidget*>(controls::toQString(caption.control)))
            control->setAccessibleName(controls::toQString(caption.text));
    }
}

}  // namespace captions
