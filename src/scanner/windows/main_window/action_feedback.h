#pragma once
// The questions the results, quarantine and history pages ask before a
// click that cannot be undone, and the status lines that say what a click
// did, worded in the current language (keys 250 to 258 of section "001").

#include "scanner/response/action_feedback.h"

#include <QString>

class QLabel;
class QWidget;

namespace page {

// Yes and No with No the default, through the message box wrapper; true
// for Yes.
bool confirmAction(QWidget* parent, response::Question question);
// "Files deleted: 2": the text of a page's status line.
QString actionDoneText(response::ActionDone done, std::size_t count);
void showActionDone(QLabel& status, response::ActionDone done, std::size_t count);

}  // namespace page
