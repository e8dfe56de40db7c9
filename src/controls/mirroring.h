#pragma once
// Right-to-left languages read a window from its right edge: the controls
// a form places at fixed positions change sides with the language. Qt
// mirrors what layouts place and what a control draws inside itself, but
// not fixed positions: these helpers do that part.

#include <Qt>

class QPoint;
class QWidget;

namespace controls {

// Moves every control that form placed (those with a design name) to the
// mirrored place in its parent, all the way down; controls a layout
// places are left to the layout. Mirroring twice restores the places, so
// call it once at each change of direction.
void mirrorForm(QWidget* form);

// Moves widget to a place given for a left-to-right form, mirrored when
// its parent runs right to left.
void moveInForm(QWidget* widget, const QPoint& leftToRightPlace);

// The x of a place inside parent of that width, for parent's direction.
int formX(const QWidget* parent, int leftToRightX, int width);

}  // namespace controls
