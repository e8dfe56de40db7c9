#pragma once
// Finds the captions of a window that their controls cannot show whole:
// measured with each control's own final font against the room the control
// gives its text (a label's contents, the text beside a box's mark, a push
// button's face, a group's title bar, what an owner-drawn control draws
// into, a list's column). A text that is cut, wraps past the bottom, is
// drawn elided or below the smallest readable size counts. Only controls whose parent is visible
// are measured, so a window is checked one shown page at a time.

#include <QStringList>

class QWidget;

namespace testing_support {

inline constexpr double kSmallestCaptionPoints = 8;

// One line per misfit: the control's name, its text and what did not fit.
QStringList captionMisfits(const QWidget& window);

}  // namespace testing_support
