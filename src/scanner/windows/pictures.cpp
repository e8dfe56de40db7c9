#include "scanner/windows/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace pictures {

QIcon icon(const QString& name)
{
    return QIcon(":/pictures/" + name + ".svg");
}

QPixmap pixmap(const QString& name, QSize size, qreal pixelRatio)
{
    QSvgRenderer renderer(":/pictures/" + name + ".svg");
    QPixmap picture(size * pixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    picture.setDevicePixelRatio(pixelRatio);
    return picture;
}

QIcon flag(std::size_t index)
{
    static constexpr std::array<const char*, 10> kFlags{
        "flag_english", "flag_arabic",     "flag_dutch",   "flag_french",  "flag_italian",
        "flag_polish",  "flag_portuguese", "flag_russian", "flag_spanish", "flag_turkish"};
    return icon(kFlags[index < kFlags.size() ? index : 0]);
}

}  // namespace pictures
