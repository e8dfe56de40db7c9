#pragma once
// Captions come from language files and may be longer than their control:
// the text is drawn smaller, down to a floor, and only then shortened with
// an ellipsis, so a translation never spills over its neighbours.

#include <QFont>
#include <QRect>
#include <QString>

namespace controls {

// A caption as it is drawn: the box it goes into, the font and text it is
// drawn with, and the text flags (without the alignment).
struct FittedText {
    QRect box;
    QFont font;
    QString text;
    int flags = Qt::TextSingleLine;
};

FittedText fitText(const QFont& font, const QString& text, const QRect& box);

}  // namespace controls
