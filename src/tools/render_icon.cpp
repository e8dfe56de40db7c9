// norvane-render-icon SVG SIZE PNG: draws a picture as a square PNG of
// SIZE pixels, for the icon theme of an installation. A build-time helper,
// never installed.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <charconv>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    int size = 0;
    if (argc != 4 || std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), size).ec != std::errc{} || size < 1
        || size > 4096) {
        std::fprintf(stderr, "usage: norvane-render-icon SVG SIZE PNG (SIZE 1 to 4096)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "norvane-render-icon: %s is no picture\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "norvane-render-icon: %s cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}
