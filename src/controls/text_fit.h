#pragma once
// Captions come from language files and may be longer than their control:
// the text is drawn smaller, down to a floor, and only then shortened with
// an ellipsis, so a translation never spills over its neighbours.

#include <QFont>
#include <QString>

namespace controls {

struct FittedText {
    QFont font;
    QString text;
};

FittedText fitText(const QFont& font, const QString& text, int width);

}  // namespace controls
