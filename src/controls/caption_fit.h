#pragma once
// Fits the caption of a plain Qt control (label, check box, radio button,
// push button) into the room the control gives its text, the way the
// owner-drawn controls fit theirs (text_fit.h): a label wraps where it is
// tall enough, and the control's font shrinks down to the floor. Call it
// whenever the text changes. The font the window gave the control stays the
// starting point, so a shorter text gets the full size back. A control that
// a layout places is left alone: the layout sizes it to its text.

class QHeaderView;
class QWidget;

namespace controls {

void fitCaption(QWidget* control);

// Fits the column titles of a list into its width: every column as wide as
// its title needs and, but the last (which takes the rest), no narrower than
// the list's default column; the titles' font shrinks down to the floor
// while they need more than the list is wide, and past that the list
// scrolls sideways. Call it whenever a title changes.
void fitColumnTitles(QHeaderView* header);

}  // namespace controls
