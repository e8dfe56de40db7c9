/*
 * Checks whether each caption in a rendered window stands out enough from its background to be
 * read. captionRooms finds where each kind of control draws its text, in the control's own
 * coordinates. lowContrastCaptions grabs the window once, maps each room into device pixels of
 * that image and hands it to sampleContrast. sampleContrast counts the colours in the room and
 * rates them with contrastRatio, which builds on luminance and channel. Owner-drawn controls
 * report their own caption box; standard Qt controls are asked through their style.
 */
#include "support/caption_contrast.h"

#include "controls/chameleon_button.h"
#include "controls/free_link.h"
#include "support/button_style_option.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTreeWidget>

#include <cmath>
#include <utility>
#include <vector>

namespace testing_support {

namespace {

// Turns one 0–255 sRGB channel into linear light from 0 to 1: 0 gives 0 and 255 gives 1, with a
// straight segment for very dark values and a power curve above it.
double channel(int value)
{
    double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance is a weighted sum of the three linear channels, with green counting most, so
// white gives 1 and black 0.
double luminance(const QColor& colour)
{
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// The rooms in which control draws a caption, in its own coordinates.
std::vector<std::pair<QString, QRect>> captionRooms(const QWidget& control)
{
    // Owner-drawn controls are tested before the standard classes, since they report the exact box
    // their caption is painted into.
    if (auto* link = qobject_cast<const controls::FreeLink*>(&control))
        return {{link->text(), link->caption().box}};
    if (auto* skinned = qobject_cast<const controls::ChameleonButton*>(&control))
        return {{skinned->text(), skinned->caption().box}};
    if (auto* label = qobject_cast<const QLabel*>(&control)) {
        // A label that shows a pixmap has no text to measure.
        if (!label->pixmap().isNull())
            return {};
        return {{label->text(), label->contentsRect()}};
    }
    if (auto* box = qobject_cast<const QCheckBox*>(&control)) {
        QStyleOptionButton option = buttonOption(*box);
        // The style's contents rect is the part beside the check mark, where the text goes.
        return {{box->text(), box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box)}};
    }
    if (auto* radio = qobject_cast<const QRadioButton*>(&control)) {
        QStyleOptionButton option = buttonOption(*radio);
        return {{radio->text(), radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio)}};
    }
    if (auto* button = qobject_cast<const QPushButton*>(&control)) {
        QStyleOptionButton option = buttonOption(*button);
        return {{button->text(), button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button)}};
    }
    if (auto* group = qobject_cast<const QGroupBox*>(&control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        return {{group->title(),
                 group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group)}};
    }
    // Leaves out a strip as wide as the combo is tall at the right end and 2 px on every other
    // side: a 120x24 combo gives a room 94x20 at (2,2).
    if (auto* combo = qobject_cast<const QComboBox*>(&control))
        return {{combo->currentText(), combo->rect().adjusted(2, 2, -combo->height(), -2)}};
    if (auto* header = qobject_cast<const QHeaderView*>(&control)) {
        std::vector<std::pair<QString, QRect>> rooms;
        for (int section = 0; section < header->count(); ++section) {
            QString title = header->model()->headerData(section, header->orientation()).toString();
            // Each section's room spans the header's full height from the section's position in
            // the viewport, inset by 2 px so the section borders are not sampled.
            QRect room(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
            rooms.emplace_back(title, room.adjusted(2, 2, -2, -2));
        }
        return rooms;
    }
    if (auto* view = qobject_cast<const QAbstractItemView*>(&control)) {
        // Only the first row's first cell is sampled; a view with no model or no rows gives no
        // room.
        QModelIndex first = view->model() ? view->model()->index(0, 0, view->rootIndex()) : QModelIndex();
        if (!first.isValid())
            return {};
        // visualRect is in viewport coordinates, so it is shifted by the viewport's position to
        // land in the view's own coordinates, which the caller maps from.
        QRect room = view->visualRect(first).translated(view->viewport()->pos());
        return {{first.data().toString(), room}};
    }
    return {};
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    double la = luminance(a);
    double lb = luminance(b);
    // The lighter colour goes on top and 0.05 is added to both: white on black gives 1.05 / 0.05 =
    // 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Sample sampleContrast(const QImage& image, const QRect& box)
{
    // Clipping to the image keeps pixel() inside bounds when a room reaches past the grabbed
    // window; an empty intersection leaves the default background and a contrast of 1.
    QRect inside = box.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    Sample sample;
    int most = 0;
    // The commonest colour is taken as the background: in a room of 80 white and 20 black pixels,
    // white wins.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            sample.background = QColor::fromRgb(it.key());
        }
    }
    // The strongest contrast of any colour present against that background stands for the text, so
    // 80 white and 20 black pixels give 21.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        sample.contrast = std::max(sample.contrast, contrastRatio(sample.background, QColor::fromRgb(it.key())));
    return sample;
}

QStringList lowContrastCaptions(QWidget& window)
{
    // The grab is in device pixels, while rooms are in logical ones: at a scale of 2, a room at
    // (10,5) sized 40x12 becomes (20,10) sized 80x24.
    const qreal scale = window.devicePixelRatioF();
    const QImage image = window.grab().toImage();
    QStringList low;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // Controls that belong to another top-level window, such as a popup, are skipped, since
        // the grab does not show them.
        if (!control->isVisible() || !control->isEnabled() || control->window() != &window)
            continue;
        for (const auto& [text, room] : captionRooms(*control)) {
            // Rooms with no visible text or no area have nothing to measure.
            if (text.trimmed().isEmpty() || room.isEmpty())
                continue;
            QRect inWindow(control->mapTo(&window, room.topLeft()), room.size());
            QRect pixels(QPoint(qRound(inWindow.left() * scale), qRound(inWindow.top() * scale)),
                         QSize(qRound(inWindow.width() * scale), qRound(inWindow.height() * scale)));
            Sample sample = sampleContrast(image, pixels);
            if (sample.contrast < kReadableContrast) {
                low << QString("%1 \"%2\": %3:1 on %4")
                           .arg(control->objectName(), text)
                           .arg(sample.contrast, 0, 'f', 2)
                           .arg(sample.background.name());
            }
        }
    }
    return low;
}

}  // namespace testing_support
