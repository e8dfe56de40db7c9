#include "controls/text_fit.h"

#include <QFontMetrics>

namespace controls {

namespace {

constexpr qreal kSmallestShare = 0.8;  // of the control's own point size

}  // namespace

FittedText fitText(const QFont& font, const QString& text, const QRect& box)
{
    FittedText fitted{box, font, text};
    int width = box.width();
    if (width <= 0 || QFontMetrics(font).horizontalAdvance(text) <= width || font.pointSizeF() <= 0)
        return fitted;
    qreal smallest = font.pointSizeF() * kSmallestShare;
    for (qreal size = font.pointSizeF() - 0.5; size >= smallest; size -= 0.5) {
        fitted.font.setPointSizeF(size);
        if (QFontMetrics(fitted.font).horizontalAdvance(text) <= width)
            return fitted;
    }
    fitted.text = QFontMetrics(fitted.font).elidedText(text, Qt::ElideRight, width);
    return fitted;
}

}  // namespace controls
