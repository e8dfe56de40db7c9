#pragma once
// The product's pictures, drawn from the SVG artwork built into the windows
// library (data/pictures in the source tree).

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pictures {

// ":/pictures/" name ".svg" as an icon for any size.
QIcon icon(const QString& name);
// The picture drawn at size (logical pixels) for a screen of pixelRatio.
QPixmap pixmap(const QString& name, QSize size, qreal pixelRatio = 1.0);
// The flag of a language of the flag panel, by its index.
QIcon flag(std::size_t index);

}  // namespace pictures
