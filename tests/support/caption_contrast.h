#pragma once
// Finds the captions of a window that a reader cannot tell from their
// background: the window is rendered, and inside the room of each caption
// (a label's contents, the text of a button, box or group title, a list's
// first row and column titles) the most common colour is taken as the
// background and the pixel that stands out most from it as the text. The
// two must differ by at least 4.5:1 in WCAG relative luminance. Only shown,
// enabled controls with a text are measured (a disabled control is meant to
// look faint), so a window is checked one page at a time.

#include <QColor>
#include <QStringList>

class QImage;
class QRect;
class QWidget;

namespace testing_support {

inline constexpr double kReadableContrast = 4.5;

// WCAG contrast ratio of two colours, from 1 (same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// The most common colour inside box and the highest contrast any pixel
// of box has against it.
struct Sample {
    QColor background;
    double contrast = 1;
};
Sample sampleContrast(const QImage& image, const QRect& box);

// One line per caption below kReadableContrast: control name, text and ratio.
QStringList lowContrastCaptions(QWidget& window);

}  // namespace testing_support
