#pragma once
// Keeping a window out of the desktop's task list, as a notification
// pop-up is: its own entry in the panel would outlive it by nothing and
// take the user's eye from their work.

class QWidget;

namespace controls {

// On X11 the window gets the EWMH states skip-taskbar and skip-pager
// before it is shown (Qt keeps states already on a window when it maps
// it); a window that is hidden and shown again keeps them. Other window
// systems offer no such state, and nothing happens there.
void keepOutOfTaskList(QWidget& window);

}  // namespace controls
