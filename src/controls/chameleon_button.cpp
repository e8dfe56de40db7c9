#include "controls/chameleon_button.h"

#include "controls/focus_ring.h"
#include "controls/palette.h"
#include "controls/text_fit.h"

#include <QPainter>
#include <QPainterPath>

namespace controls {

ChameleonButton::ChameleonButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Enter presses it too, outside dialogs as well.
    setAutoDefault(true);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

QSize ChameleonButton::sizeHint() const
{
    QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return {text.width() + 32, qMax(30, text.height() + 14)};
}

FittedText ChameleonButton::caption() const
{
    return fitText(font(), text(), rect().adjusted(7, 1, -7, -1), Wrap::WhereRoom);
}

void ChameleonButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette::kAccent;
    if (!isEnabled())
        fill = palette::kDisabled;
    else if (isDown())
        fill = palette::kAccentPressed;
    else if (underMouse())
        fill = palette::kAccentHover;

    QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    // The face never gets lighter than the fill: the white caption keeps 4.5:1.
    gradient.setColorAt(0, fill);
    gradient.setColorAt(1, fill.darker(112));
    painter.fillPath(path, gradient);
    if (hasFocus()) {
        // Dark around the face for the light pages, white inside it for the
        // navigation column.
        drawFocusRing(painter, QRectF(rect()), 7, palette::kFocusDark);
        drawFocusRing(painter, box.adjusted(2, 2, -2, -2), 4, palette::kFocusLight);
    }
    FittedText fitted = caption();
    painter.setPen(Qt::white);
    painter.setFont(fitted.font);
    painter.drawText(fitted.box, Qt::AlignCenter | fitted.flags, fitted.text);
}

}  // namespace controls
