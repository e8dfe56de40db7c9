/*
 * Turns the built-in SVG artwork into icons, or into pixmaps rendered once and cached by name,
 * size and pixel ratio.
 */
#include "scanner/windows/pictures.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <array>

namespace pictures {

QIcon icon(const QString& name)
{
    return QIcon(":/pictures/" + name + ".svg");
}

QPixmap pixmap(const QString& name, QSize size, qreal pixelRatio)
{
    // The scan animation asks for its frames ten times a second.
    const QString key = QString("norvane:%1:%2x%3@%4").arg(name).arg(size.width()).arg(size.height()).arg(pixelRatio);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    QSvgRenderer renderer(":/pictures/" + name + ".svg");
    // The buffer is logical size times ratio, for example 100x50 at 2.0 gives 200x100, and the
    // ratio set below lays it out as 100x50 again.
    picture = QPixmap(size * pixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    painter.end();
    picture.setDevicePixelRatio(pixelRatio);
    QPixmapCache::insert(key, picture);
    return picture;
}

QIcon flag(std::size_t index)
{
    static constexpr std::array<const char*, 10> kFlags{
        "flag_english", "flag_arabic",     "flag_dutch",   "flag_french",  "flag_italian",
        "flag_polish",  "flag_portuguese", "flag_russian", "flag_spanish", "flag_turkish"};
    // An index past the ten flags falls back to the first flag.
    return icon(kFlags[index < kFlags.size() ? index : 0]);
}

}  // namespace pictures
