/*
 * Turns a QLabel into a focusable button. It keeps the label's own painting, draws the dark focus
 * ring on top of it, and emits activated for Space, Return, Enter or a left click released inside
 * it.
 */
#include "controls/focus_label.h"

#include "controls/accessible_roles.h"
#include "controls/focus_ring.h"
#include "controls/palette.h"

#include <QKeyEvent>
#include <QPainter>

namespace controls {

FocusLabel::FocusLabel(QWidget* parent) : QLabel(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(*this, QAccessible::Button);
}

void FocusLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        drawFocusRing(painter, QRectF(rect()), 4, palette::kFocusDark);
    }
}

void FocusLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key emits once, not for each repeat; the key is consumed either way.
        if (!event->isAutoRepeat())
            emit activated();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void FocusLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

}  // namespace controls
