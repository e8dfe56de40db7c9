/*
 * Draws the download percentage as centred text with a box over it: draw() clamps the value to
 * 0..100, keeps it and asks for a repaint only on a change; paintEvent paints into an off-screen
 * image, so the raster operation works on known pixels, then copies that image onto the widget.
 */
#include "nvlive/windows/progress_picture.h"

#include <QPainter>

#include <algorithm>

namespace nvlive {

namespace {

// The box colour; over white it shows as itself, over the black text as
// its inverse.
const QColor kBoxColour(0, 0, 128);

}  // namespace

ProgressPicture::ProgressPicture(QWidget* parent) : QWidget(parent)
{
    setAccessibleName("Download progress");
}

void ProgressPicture::draw(int percent)
{
    // Clamping comes first, so 150 and 100 compare equal and a repeated value causes no repaint.
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_)
        return;
    percent_ = percent;
    setAccessibleDescription(QString::number(percent_) + "%");
    update();
}

void ProgressPicture::paintEvent(QPaintEvent*)
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(percent_) + "%");
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        // The integer width truncates: at 33% of a 200-pixel widget, 200 * 33 / 100 gives 66.
        painter.fillRect(QRect(0, 0, width() * percent_ / 100, height()), kBoxColour);
    }
    QPainter(this).drawImage(0, 0, image);
}

}  // namespace nvlive
