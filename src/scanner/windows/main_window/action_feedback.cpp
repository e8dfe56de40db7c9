/*
 * Asks the confirmation questions and builds the status lines for the pages' irreversible actions.
 * Each question or result is mapped to a language key. The key's text is then fetched in the
 * current language, with an English fallback. For every result except a cleared history, the count
 * is attached to that text.
 */
#include "scanner/windows/main_window/action_feedback.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/shell/language_keys.h"
#include "scanner/windows/captions.h"

#include <QLabel>

namespace page {

namespace {

using response::ActionDone;
using response::Question;

// This is the title of every confirmation box made here.
const QString kTitle = "Norvane Anti Malware Scanner";

// Deleting files falls through to the key after the switch, so that key also covers any value
// outside the enumeration.
std::string_view questionKey(Question question)
{
    switch (question) {
    case Question::DeleteFiles:
        break;
    case Question::DeleteQuarantined:
        return "251";
    case Question::ClearHistory:
        return "252";
    }
    return "250";
}

// Deleted results share the key after the switch with any value that is not listed.
std::string_view doneKey(ActionDone done)
{
    switch (done) {
    case ActionDone::Deleted:
        break;
    case ActionDone::Quarantined:
        return "254";
    case ActionDone::MarkedSafe:
        return "255";
    case ActionDone::Restored:
        return "256";
    case ActionDone::DeletedFromQuarantine:
        return "257";
    case ActionDone::HistoryCleared:
        return "258";
    }
    return "253";
}

}  // namespace

bool confirmAction(QWidget* parent, Question question)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Question;
    request.title = kTitle;
    request.text = controls::toQString(shell::windowTextOrEnglish(questionKey(question)));
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    // No is the default, so pressing Enter without choosing does not carry out the action.
    request.defaultButton = QMessageBox::No;
    return controls::showMessageBox(parent, request) == QMessageBox::Yes;
}

QString actionDoneText(ActionDone done, std::size_t count)
{
    const std::string text = shell::windowTextOrEnglish(doneKey(done));
    // A cleared history has nothing to count, so its text is returned without the number.
    if (done == ActionDone::HistoryCleared)
        return controls::toQString(text);
    // For example, three quarantined files give the text of key 254, then "3", arranged in the
    // text-then-count order.
    return controls::toQString(shell::composeCaption(shell::Composition::TextThenCount, text, std::to_string(count)));
}

void showActionDone(QLabel& status, ActionDone done, std::size_t count)
{
    captions::setCaption(&status, actionDoneText(done, count));
}

}  // namespace page
