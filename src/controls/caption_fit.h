#pragma once
// Fits the caption of a plain Qt control (label, check box, radio button,
// push button) into the room the control gives its text, the way the
// owner-drawn controls fit theirs (text_fit.h): a label wraps where it is
// tall enough, and the control's font shrinks down to the floor. Call it
// whenever the text changes; the control fits itself again when it is
// resized (a layout places it). The font the window gave the control stays
// the starting point, so a shorter text gets the full size back.

class QWidget;

namespace controls {

void fitCaption(QWidget* control);

}  // namespace controls
