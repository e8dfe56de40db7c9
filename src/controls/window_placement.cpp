#include "controls/window_placement.h"

#include <algorithm>
#include <cmath>

namespace controls {

namespace {

// The logical length whose device pixels fit in the device pixels of a
// reported logical length: 911 logical pixels at 1.5 are reported for a
// 1366 pixel screen, but only 910 of them fit.
int usableLength(int reported, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 0)
        return reported;
    // The device pixels the report stands for, the report being rounded.
    const qreal device = std::ceil(reported * devicePixelRatio - 0.5);
    const int usable = int(std::floor(device / devicePixelRatio + 1e-9));
    return std::clamp(usable, 0, reported);
}

}  // namespace

Placement placeWindow(const QRect& available, qreal devicePixelRatio, QSize design, int raise, int scrollBarExtent)
{
    const QSize area(usableLength(available.width(), devicePixelRatio),
                     usableLength(available.height(), devicePixelRatio));
    Placement placement;
    QSize size = design.boundedTo(area);
    placement.scrolls = size != design;
    if (size.width() < design.width())
        size.setHeight(std::min(area.height(), design.height() + scrollBarExtent));
    if (size.height() < design.height())
        size.setWidth(std::min(area.width(), design.width() + scrollBarExtent));
    const int x = available.left() + (area.width() - size.width()) / 2;
    const int y = std::max(available.top(), available.top() + (area.height() - size.height()) / 2 - raise);
    placement.geometry = QRect(QPoint(x, y), size);
    return placement;
}

}  // namespace controls
