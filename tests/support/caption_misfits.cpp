/*
 * Lists the captions a window's controls cannot show in full, each as a readable line. captionOf
 * works out, for each kind of control, the text, the text it actually draws, the font, the layout
 * flags and the rectangle it draws into. captionMisfits walks the window's descendants and checks
 * each caption in a set order: elided, then too small a font, then text that needs more room than
 * it has. The first failing check gives that control's single report. Column headers go to
 * headerMisfits instead, which compares each section's width with the width its title needs.
 */
#include "support/caption_misfits.h"

#include "controls/chameleon_button.h"
#include "controls/free_link.h"
#include "support/button_style_option.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

namespace testing_support {

namespace {

// What one control draws: the text, with which font and flags, into which room.
struct Caption {
    QString text;
    // An owner-drawn control reports the text it really draws; the standard controls here draw
    // their full text, so they repeat it.
    QString shown;  // differs from text when the control elides it
    QFont font;
    QRect room;
    // Qt::AlignmentFlag and Qt::TextFlag values combined, passed as they are to
    // QFontMetrics::boundingRect.
    int flags = 0;
};

std::optional<Caption> captionOf(const QWidget& control)
{
    if (auto* link = qobject_cast<const controls::FreeLink*>(&control)) {
        controls::FittedText drawn = link->caption();
        // The alignment added here matches the alignment the owner-drawn control paints with, so
        // the measurement lays the text out the same way.
        return Caption{link->text(), drawn.text, drawn.font, drawn.box, drawn.flags | Qt::AlignLeft | Qt::AlignVCenter};
    }
    if (auto* skinned = qobject_cast<const controls::ChameleonButton*>(&control)) {
        controls::FittedText drawn = skinned->caption();
        return Caption{skinned->text(), drawn.text, drawn.font, drawn.box, drawn.flags | Qt::AlignCenter};
    }
    if (auto* label = qobject_cast<const QLabel*>(&control)) {
        if (!label->pixmap().isNull())
            return std::nullopt;
        // Word wrap is passed on so that a wrapping label is measured by the height its lines
        // take, not by one long line.
        int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextExpandTabs;
        // contentsRect already excludes the frame; the label's margin is taken off every side as
        // well.
        QRect room =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        return Caption{label->text(), label->text(), label->font(), room, flags};
    }
    if (auto* box = qobject_cast<const QCheckBox*>(&control)) {
        QStyleOptionButton option = buttonOption(*box);
        QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return Caption{box->text(), box->text(), box->font(), room,
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic};
    }
    if (auto* option = qobject_cast<const QRadioButton*>(&control)) {
        QStyleOptionButton styleOption = buttonOption(*option);
        QRect room = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &styleOption, option);
        return Caption{option->text(), option->text(), option->font(), room,
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic};
    }
    if (auto* button = qobject_cast<const QPushButton*>(&control)) {
        QStyleOptionButton option = buttonOption(*button);
        QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // An icon takes its width plus a 4 px gap from the left of the text room.
        if (!button->icon().isNull())
            room.setLeft(room.left() + button->iconSize().width() + 4);
        return Caption{button->text(), button->text(), button->font(), room, Qt::AlignCenter | Qt::TextShowMnemonic};
    }
    if (auto* group = qobject_cast<const QGroupBox*>(&control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        // Asking for both the frame and the label lets the style place the title where it draws it
        // with the frame.
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The style sizes the title bar to the text; it must stay inside the group.
        return Caption{group->title(), group->title(), group->font(), title.intersected(group->rect()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic};
    }
    return std::nullopt;
}

// A list's column titles: each column at least as wide as the header
// needs for its title, or the title is drawn elided.
QStringList headerMisfits(const QHeaderView& header)
{
    QStringList misfits;
    if (header.isHidden() || header.orientation() != Qt::Horizontal || header.model() == nullptr)
        return misfits;
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section))
            continue;
        QString title = header.model()->headerData(section, Qt::Horizontal).toString();
        // A section narrower than its size hint shows its title elided; empty titles are not
        // reported.
        if (!title.isEmpty() && header.sectionSizeHint(section) > header.sectionSize(section)) {
            misfits << QString("%1 column %2 \"%3\" needs %4 px, has %5")
                           .arg(header.parentWidget()->objectName())
                           .arg(section)
                           .arg(title)
                           .arg(header.sectionSizeHint(section))
                           .arg(header.sectionSize(section));
        }
    }
    // pointSizeF is -1 for a font set in pixels, so the check above zero leaves such fonts out
    // instead of reporting them as tiny.
    if (header.font().pointSizeF() > 0 && header.font().pointSizeF() < kSmallestCaptionPoints)
        misfits << QString("%1 column titles are drawn at %2 pt")
                       .arg(header.parentWidget()->objectName())
                       .arg(header.font().pointSizeF());
    return misfits;
}

QString describe(const QWidget& control, const Caption& caption)
{
    return QString("%1 \"%2\"").arg(control.objectName(), caption.text);
}

}  // namespace

QStringList captionMisfits(const QWidget& window)
{
    QStringList misfits;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        // Only the parent's visibility is checked, so controls on a hidden page are skipped while
        // the shown page is measured.
        if (!control->parentWidget()->isVisible())
            continue;
        // Headers are handled on their own and never reach captionOf.
        if (auto* header = qobject_cast<const QHeaderView*>(control)) {
            misfits << headerMisfits(*header);
            continue;
        }
        std::optional<Caption> caption = captionOf(*control);
        if (!caption || caption->text.isEmpty())
            continue;
        // Elision is reported first and ends the checks, since an elided text would otherwise also
        // be measured against a room it was shortened to fit.
        if (caption->shown != caption->text) {
            misfits << describe(*control, *caption) + QString(" is drawn elided as \"%1\"").arg(caption->shown);
            continue;
        }
        if (caption->font.pointSizeF() > 0 && caption->font.pointSizeF() < kSmallestCaptionPoints) {
            misfits << describe(*control, *caption) + QString(" is drawn at %1 pt").arg(caption->font.pointSizeF());
            continue;
        }
        // Measured inside the room with the control's flags, so wrapping shows up as height: two
        // 16 px lines need 32 px, and a room 20 px tall is reported.
        QRect needed = QFontMetrics(caption->font).boundingRect(caption->room, caption->flags, caption->text);
        if (needed.width() > caption->room.width() || needed.height() > caption->room.height()) {
            misfits << describe(*control, *caption)
                    + QString(" needs %1x%2 px at %3 pt, has %4x%5")
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(caption->font.pointSizeF())
                          .arg(caption->room.width())
                          .arg(caption->room.height());
        }
    }
    return misfits;
}

}  // namespace testing_support
