#pragma once
// Keyboard use of the standard controls of a window. In a dialog Enter
// presses the focused push button, elsewhere Qt leaves it to Space alone;
// and the desktop style's focus mark on buttons, boxes and lists can be a
// faint tint that a reader cannot find on the light pages.

class QWidget;

namespace controls {

// Every push button of window is pressed by Enter as well as Space, and its
// push buttons, tick boxes, options, drop-down lists and lists show the focus ring
// of the owner-drawn controls when they have the focus.
void prepareForKeyboard(QWidget& window);

}  // namespace controls
