/*
 * Draws a globe with an arrow circling it, entirely in code with QPainter. The constructor ties a
 * timer to a frame counter, and play and stop only start and stop that timer. Each tick advances
 * frame_ and schedules a repaint, and paintEvent turns the arrow by frame_. Every size comes from
 * the widget's shorter side, so the drawing stays square and scales with the widget.
 */
#include "nvlive/windows/checking_animation.h"

#include "controls/palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace nvlive {

namespace {

// 36 frames of 40 ms each: the arrow turns 10 degrees a frame and makes a full circle every 1440
// ms.
constexpr int kFrames = 36;
constexpr int kFrameMs = 40;

}  // namespace

CheckingAnimation::CheckingAnimation(QWidget* parent) : QWidget(parent), frames_(new QTimer(this))
{
    frames_->setInterval(kFrameMs);
    connect(frames_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void CheckingAnimation::play()
{
    frames_->start();
}

void CheckingAnimation::stop()
{
    frames_->stop();
}

bool CheckingAnimation::isPlaying() const
{
    return frames_->isActive();
}

void CheckingAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const QPointF centre = rect().center() + QPointF(0.5, 0.5);
    const qreal globe = side * 0.28;

    // The globe: a disc with its meridians and parallels.
    painter.setPen(QPen(controls::palette::kAccent, 1.5));
    painter.setBrush(controls::palette::kPage);
    painter.drawEllipse(centre, globe, globe);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, globe * 0.45, globe);
    painter.drawLine(centre - QPointF(globe, 0), centre + QPointF(globe, 0));
    painter.drawLine(centre - QPointF(0, globe), centre + QPointF(0, globe));
    for (qreal y : {-0.55, 0.55})
        painter.drawLine(centre + QPointF(-globe * 0.83, globe * y), centre + QPointF(globe * 0.83, globe * y));

    // The arrow circling it: an arc with a head, turned one step a frame.
    const qreal orbit = side * 0.42;
    const QRectF ring(centre - QPointF(orbit, orbit), QSizeF(2 * orbit, 2 * orbit));
    const qreal start = frame_ * 360.0 / kFrames;
    const qreal span = 250;
    painter.setPen(QPen(controls::palette::kSafe, side * 0.06, Qt::SolidLine, Qt::RoundCap));
    // QPainter arc angles are in sixteenths of a degree, counted counter-clockwise from three
    // o'clock; the arc covers 250 of the 360 degrees.
    painter.drawArc(ring, int(start * 16), int(span * 16));
    const qreal headAngle = qDegreesToRadians(start + span);
    // Screen y grows downward, so the sine is negated to match the counter-clockwise angles of
    // drawArc.
    const QPointF tip = centre + QPointF(orbit * std::cos(headAngle), -orbit * std::sin(headAngle));
    const QPointF along(-std::sin(headAngle), -std::cos(headAngle));  // the way the arrow turns
    const QPointF out(std::cos(headAngle), -std::sin(headAngle));
    const qreal head = side * 0.1;
    QPainterPath arrow;
    arrow.moveTo(tip + along * head);
    // The head is a triangle whose point lies 0.1 side ahead of the arc's end along the tangent,
    // and whose base straddles the ring 0.07 side inward and outward.
    arrow.lineTo(tip + out * head * 0.7);
    arrow.lineTo(tip - out * head * 0.7);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(controls::palette::kSafe);
    painter.drawPath(arrow);
}

}  // namespace nvlive
