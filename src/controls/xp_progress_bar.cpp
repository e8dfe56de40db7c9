/*
 * Paints a progress bar as a rounded track with a filled part whose width is the value's share of
 * the range, shaded top to bottom in accent colours. The text is hidden so only this drawing
 * shows.
 */
#include "controls/xp_progress_bar.h"

#include "controls/palette.h"

#include <QPainter>
#include <QPainterPath>

namespace controls {

XpProgressBar::XpProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
}

void XpProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased outline inside the widget.
    QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    qreal radius = qMin(track.height() / 2, 5.0);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, palette::kTrack);

    // Computed in 64 bits, so maximum minus minimum cannot overflow int. An empty or inverted
    // range leaves only the track.
    qint64 span = qint64(maximum()) - minimum();
    if (span <= 0 || value() <= minimum())
        return;
    qreal share = qBound(0.0, double(qint64(value()) - minimum()) / double(span), 1.0);
    QRectF done = track;
    done.setWidth(track.width() * share);
    QPainterPath donePath;
    donePath.addRoundedRect(done, radius, radius);
    QLinearGradient gradient(done.topLeft(), done.bottomLeft());
    gradient.setColorAt(0, palette::kAccentHover);
    gradient.setColorAt(1, palette::kAccent);
    // Clipping to the track keeps a fill narrower than its corner radius inside the rounded ends.
    painter.fillPath(donePath.intersected(trackPath), gradient);
}

}  // namespace controls
