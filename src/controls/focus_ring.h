#pragma once
// The keyboard focus mark of the owner-drawn controls: a solid 2-pixel
// rounded ring. Controls on the light pages draw it dark, controls on the
// dark banner and navigation column draw it light, and the accent buttons,
// which stand on both, draw both.

#include <QColor>

class QPainter;
class QRectF;

namespace controls {

void drawFocusRing(QPainter& painter, const QRectF& box, double radius, const QColor& colour);

}  // namespace controls
