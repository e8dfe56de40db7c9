#pragma once
// Captions come from language files and may be longer than their control.
// A caption that does not fit on one line wraps to a second line where the
// box is tall enough for it; otherwise (and when even the wrapped text does
// not fit) it is drawn half a point smaller at a time, down to 8 pt. Only a
// text that still does not fit there, which no delivered language needs, is
// shortened with an ellipsis.

#include <QFont>
#include <QRect>
#include <QString>

namespace controls {

inline constexpr qreal kSmallestCaptionPoints = 8;
inline constexpr qreal kCaptionPointStep = 0.5;

// Whether the control can draw its text on more than one line.
enum class Wrap { Never, WhereRoom };

// A caption as it is drawn: the box it goes into, the font and text it is
// drawn with, and the text flags (without the alignment).
struct FittedText {
    QRect box;
    QFont font;
    QString text;
    int flags = Qt::TextSingleLine;
};

// A font already below the floor is only ever wrapped, never shrunk.
FittedText fitText(const QFont& font, const QString& text, const QRect& box, Wrap wrap);

}  // namespace controls
