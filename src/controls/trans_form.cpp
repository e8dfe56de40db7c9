/*
 * Makes a frameless window take the shape of its background picture and turns left-button drags
 * the window itself receives into window moves. The constructor shapes the window once, at its
 * current size, and installs this object as the window's event filter. eventFilter keeps the drag
 * state between a press and the moves that follow.
 */
#include "controls/trans_form.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

namespace controls {

TransForm::TransForm(QWidget* window, const QPixmap& background) : QObject(window), window_(window)
{
    setObjectName("TransForm1");
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground, false);
    QPixmap scaled = background.scaled(window->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A picture without an alpha channel has nothing transparent, so the window keeps its
    // rectangle.
    if (scaled.hasAlphaChannel())
        window->setMask(scaled.mask());
    window->installEventFilter(this);
}

bool TransForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        dragging_ = true;
        // Example: a press at global (500,300) with the frame at (400,250) keeps (100,50). A move
        // to (520,310) then puts the frame at (420,260), so the cursor holds its spot.
        grabOffset_ = mouse->globalPosition().toPoint() - window_->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (dragging_)
            window_->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - grabOffset_);
        // Moves are consumed only during a drag.
        return dragging_;
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        return false;
    default:
        return false;
    }
}

}  // namespace controls
