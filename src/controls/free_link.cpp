/*
 * Paints a QAbstractButton by hand as a plain link or a navigation entry. caption() gives the text
 * box that paintEvent draws into, beside the icon and after the navigation indent. paintEvent
 * picks its colours from navigation_, onDark_, and the checked, hover, pressed and enabled states.
 * It then draws the background, icon, caption and focus ring in that order. Enter clicks like
 * Space, and a click never changes the check state itself.
 */
#include "controls/free_link.h"

#include "controls/focus_ring.h"
#include "controls/palette.h"
#include "controls/text_fit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace controls {

FreeLink::FreeLink(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void FreeLink::setNavigation(bool navigation)
{
    navigation_ = navigation;
    // Only a navigation entry is checkable, so a plain link never has a checked state to draw.
    setCheckable(navigation);
    update();
}

void FreeLink::setOnDark(bool onDark)
{
    onDark_ = onDark;
    update();
}

QSize FreeLink::sizeHint() const
{
    QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    int iconWidth = icon().isNull() ? 0 : iconSize().width() + 8;
    // For a navigation entry with a 16-pixel icon and text 60 pixels wide, the width is 60 + 24 +
    // 28 = 112; the height is the larger of the text height + 6 and 20.
    return {text.width() + iconWidth + (navigation_ ? 28 : 4), qMax(text.height() + 6, iconSize().height() + 4)};
}

int FreeLink::contentLeft() const
{
    return navigation_ ? 16 : 0;
}

FittedText FreeLink::caption() const
{
    int left = contentLeft() + (icon().isNull() ? 0 : iconSize().width() + 8);
    return fitText(font(), text(), rect().adjusted(left, 0, navigation_ ? -8 : 0, 0), Wrap::WhereRoom);
}

void FreeLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect());
    bool hovered = underMouse() && isEnabled();

    const bool dark = navigation_ || onDark_;
    QColor textColour = dark ? QColor(0xdd, 0xe7, 0xf2) : palette::kAccent;
    // The rounded fill behind a navigation entry is accent when it is checked and enabled,
    // otherwise the lighter navy, and the text on it turns white.
    if (navigation_ && (isChecked() || hovered)) {
        QPainterPath path;
        path.addRoundedRect(box.adjusted(4, 1, -4, -1), 6, 6);
        painter.fillPath(path, isChecked() && isEnabled() ? palette::kAccent : palette::kNavyLight);
        textColour = Qt::white;
    }
    // Disabled overrides every other colour; pressed darkens only plain links.
    if (!isEnabled())
        textColour = dark ? palette::kDisabledOnDark : palette::kDisabled;
    else if (!navigation_ && isDown())
        textColour = palette::kAccentPressed;

    if (!icon().isNull()) {
        QSize size = iconSize();
        // An icon without text is centred; an icon with text starts at the content indent.
        int iconLeft = text().isEmpty() ? (width() - size.width()) / 2 : contentLeft();
        // Right to left, the picture leads from the right edge.
        const QRect iconBox = QStyle::visualRect(
            layoutDirection(), rect(), QRect(iconLeft, (height() - size.height()) / 2, size.width(), size.height()));
        if (text().isEmpty() && hovered) {
            QPainterPath path;
            path.addRoundedRect(box, 4, 4);
            painter.fillPath(path, onDark_ ? palette::kNavyLight : palette::kTrack);
        }
        icon().paint(&painter, iconBox, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    FittedText fitted = caption();
    // caption() computes its box left to right, so the box is mirrored here just as the icon box
    // is.
    fitted.box = QStyle::visualRect(layoutDirection(), rect(), fitted.box);
    fitted.font.setUnderline(!navigation_ && hovered);
    painter.setFont(fitted.font);
    painter.setPen(textColour);
    // Right to left, the text starts at the right edge. A painter on screen
    // paints into the window's backing store and does not take the control's
    // direction, so the side is given outright.
    const Qt::Alignment side = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(fitted.box, Qt::AlignVCenter | Qt::AlignAbsolute | side | fitted.flags, fitted.text);
    if (hasFocus())
        drawFocusRing(painter, navigation_ ? box.adjusted(3, 0, -3, 0) : box, 5,
                      dark ? palette::kFocusLight : palette::kFocusDark);
}

void FreeLink::keyPressEvent(QKeyEvent* event)
{
    // Enter presses a link as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat())
            animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void FreeLink::nextCheckState()
{
    // A navigation entry is marked by the window that shows its page.
}

}  // namespace controls
