#include "controls/caption_fit.h"

#include "controls/chameleon_button.h"
#include "controls/free_link.h"
#include "controls/text_fit.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <utility>
#include <vector>

namespace controls {

namespace {

constexpr const char* kDesignFont = "norvaneDesignFont";
constexpr const char* kDesignWrap = "norvaneDesignWrap";

// The room a button's style gives its text: beside the mark of a box or an
// option, inside the face of a push button and after its icon.
QRect buttonTextRoom(const QAbstractButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(&button))
        element = QStyle::SE_RadioButtonContents;
    QRect room = button.style()->subElementRect(element, &option, &button);
    if (element == QStyle::SE_PushButtonContents && !button.icon().isNull())
        room.setLeft(room.left() + button.iconSize().width() + 4);
    return room;
}

// The font a control had before it was first fitted.
QFont designFont(QWidget& control)
{
    if (!control.property(kDesignFont).isValid())
        control.setProperty(kDesignFont, control.font());
    return control.property(kDesignFont).value<QFont>();
}

// The width each shown column needs at the header's current font.
std::vector<std::pair<int, int>> columnNeeds(const QHeaderView& header)
{
    std::vector<std::pair<int, int>> needs;
    for (int section = 0; section < header.count(); ++section) {
        if (!header.isSectionHidden(section)) {
            int least = section == header.count() - 1 ? 0 : header.defaultSectionSize();
            needs.emplace_back(section, qMax(header.sectionSizeHint(section), least));
        }
    }
    return needs;
}

int total(const std::vector<std::pair<int, int>>& needs)
{
    int sum = 0;
    for (auto [section, width] : needs)
        sum += width;
    return sum;
}

bool holds(const QLayout& layout, const QWidget& control)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == &control || (item->layout() != nullptr && holds(*item->layout(), control)))
            return true;
    }
    return false;
}

bool placedByLayout(const QWidget& control)
{
    const QWidget* parent = control.parentWidget();
    return parent != nullptr && parent->layout() != nullptr && holds(*parent->layout(), control);
}

}  // namespace

void fitCaption(QWidget* control)
{
    // The owner-drawn controls fit their captions as they draw them, and a
    // layout sizes the controls it places.
    if (control == nullptr || qobject_cast<FreeLink*>(control) || qobject_cast<ChameleonButton*>(control)
        || placedByLayout(*control))
        return;
    auto* label = qobject_cast<QLabel*>(control);
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (label == nullptr && button == nullptr)
        return;
    if (label != nullptr && !control->property(kDesignWrap).isValid())
        control->setProperty(kDesignWrap, label->wordWrap());
    const QFont design = designFont(*control);
    if (label != nullptr) {
        int margin = label->margin();
        QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        // A label never elides; a text too long even at the floor is cut,
        // which the window test reports.
        FittedText fitted = fitText(design, label->text(), room, Wrap::WhereRoom);
        label->setWordWrap(label->property(kDesignWrap).toBool() || fitted.flags == Qt::TextWordWrap);
        label->setFont(fitted.font);
    } else {
        // The style's room for the text does not depend on the font.
        button->setFont(fitText(design, button->text(), buttonTextRoom(*button), Wrap::Never).font);
    }
}

void fitColumnTitles(QHeaderView* header)
{
    auto* list = header != nullptr ? qobject_cast<QAbstractScrollArea*>(header->parentWidget()) : nullptr;
    if (list == nullptr)
        return;
    // Room for a vertical scroll bar is kept: the list may fill up.
    int width = list->contentsRect().width() - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    QFont font = designFont(*header);
    qreal smallest = qMin(font.pointSizeF(), kSmallestCaptionPoints);
    header->setFont(font);
    while (total(columnNeeds(*header)) > width && font.pointSizeF() - kCaptionPointStep >= smallest) {
        font.setPointSizeF(font.pointSizeF() - kCaptionPointStep);
        header->setFont(font);
    }
    // Titles too long even at the floor make the list scroll sideways
    // rather than cut the last one.
    std::vector<std::pair<int, int>> needs = columnNeeds(*header);
    header->setStretchLastSection(total(needs) <= width);
    for (auto [section, need] : needs)
        header->resizeSection(section, need);
}

}  // namespace controls
