#pragma once
// Puts language texts on the controls of a window, found by design name:
// a label's or button's text, a group's title, a menu item's text or a list
// view's column header. A control array element is named "Option1_0". A
// control that the window does not have (yet) is passed over. Screen
// readers take a captioned control's name from its text. A label's or
// button's text is fitted into its control (controls/caption_fit.h).

#include "scanner/startup/window_texts.h"

#include <QString>

#include <vector>

class QObject;

namespace captions {

void apply(QObject* window, const std::vector<startup::Caption>& captions);
// The names screen readers announce for controls, in place of their text.
void applyAccessibleNames(QObject* window, const std::vector<startup::Caption>& captions);
// The text of one control, whatever kind it is.
void setCaption(QObject* control, const QString& text);
// The direction of a language, by its texts: right to left when most of
// the texts that start with a letter start with one of a right-to-left
// script (Arabic, Hebrew...). A few captions that start with the
// product's Latin name do not turn an Arabic window round.
Qt::LayoutDirection direction(const std::vector<startup::Caption>& captions);

}  // namespace captions
