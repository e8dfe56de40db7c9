/*
 * Draws the shared focus ring as an unfilled 2-pixel rounded outline, inset by one pixel so that
 * the whole stroke stays inside box.
 */
#include "controls/focus_ring.h"

#include <QPainter>
#include <QPainterPath>

namespace controls {

void drawFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ring;
    ring.addRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 2));
    painter.drawPath(ring);
    painter.restore();
}

}  // namespace controls
