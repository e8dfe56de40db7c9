#include "controls/text_fit.h"

#include <QFontMetrics>

#include <optional>

namespace controls {

namespace {

bool fits(const QFont& font, const QString& text, const QRect& box, int flags)
{
    QRect needed = QFontMetrics(font).boundingRect(box, flags, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

// The flags text is drawn with in box at font, when it fits there at all.
std::optional<int> layoutThatFits(const QFont& font, const QString& text, const QRect& box, Wrap wrap)
{
    if (fits(font, text, box, Qt::TextSingleLine))
        return Qt::TextSingleLine;
    if (wrap == Wrap::WhereRoom && fits(font, text, box, Qt::TextWordWrap))
        return Qt::TextWordWrap;
    return std::nullopt;
}

}  // namespace

FittedText fitText(const QFont& font, const QString& text, const QRect& box, Wrap wrap)
{
    FittedText fitted{box, font, text};
    if (text.isEmpty() || box.isEmpty())
        return fitted;
    qreal size = font.pointSizeF();
    // A font sized in pixels has no points to step down: it may only wrap.
    qreal smallest = size > 0 ? qMin(size, kSmallestCaptionPoints) : size;
    for (;;) {
        if (std::optional<int> flags = layoutThatFits(fitted.font, text, box, wrap)) {
            fitted.flags = *flags;
            return fitted;
        }
        if (size - kCaptionPointStep < smallest)
            break;
        size -= kCaptionPointStep;
        fitted.font.setPointSizeF(size);
    }
    fitted.text = QFontMetrics(fitted.font).elidedText(text, Qt::ElideRight, box.width());
    return fitted;
}

}  // namespace controls
