#pragma once
// Where a window of fixed design size goes on a screen: always wholly
// inside the screen's available area (the desktop's panels left free).
// When the area is smaller than the window at the desktop's scale, the
// window takes the whole area on that side and its content scrolls, so
// that no control is ever out of reach.

#include <QRect>
#include <QSize>

namespace controls {

struct Placement {
    QRect geometry;        // logical pixels, as QWidget::setGeometry takes them
    bool scrolls = false;  // the window is smaller than its content
};

// available: the screen's available area in logical pixels, as QScreen
// reports it, for a screen of devicePixelRatio; design: the window's size
// in logical pixels. Centred, `raise` pixels above the middle where there
// is room for it. A fractional scale can round the reported area up past
// the screen's last device pixel; the window keeps within whole device
// pixels. A window that scrolls one way grows the other way by
// scrollBarExtent where there is room, so that the scroll bar does not
// make it scroll that way too.
Placement placeWindow(const QRect& available, qreal devicePixelRatio, QSize design, int raise = 0,
                      int scrollBarExtent = 0);

}  // namespace controls
