#pragma once
// What screen readers announce a widget as, where Qt's own guess is wrong:
// a top-level QWidget is announced as a generic client area, not a window,
// and a label that works as a button as static text.

#include <QAccessible>

class QWidget;

namespace controls {

// From now on widget is announced with role. Set it before anything asks
// (setting a window title already does): an announced role stays.
void setAccessibleRole(QWidget& widget, QAccessible::Role role);

}  // namespace controls
