#include "scanner/windows/main_window/action_feedback.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/shell/language.h"
#include "scanner/shell/language_keys.h"
#include "scanner/windows/captions.h"

#include <QLabel>

namespace page {

namespace {

using response::ActionDone;
using response::Question;

const QString kTitle = "Norvane Anti Malware Scanner";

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

// The text of the current language; a language file made before these
// keys existed gives the English text, so that no question is ever blank.
std::string feedbackText(std::string_view key)
{
    std::string text = shell::languageText(shell::currentLanguageFile(), shell::kWindowTextsSection, key);
    if (!text.empty())
        return text;
    for (const shell::LanguageKey& entry : shell::languageKeys()) {
        if (entry.key == key)
            return std::string(entry.englishText);
    }
    return text;
}

}  // namespace

bool confirmAction(QWidget* parent, Question question)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Question;
    request.title = kTitle;
    request.text = controls::toQString(feedbackText(questionKey(question)));
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::No;
    return controls::showMessageBox(parent, request) == QMessageBox::Yes;
}

QString actionDoneText(ActionDone done, std::size_t count)
{
    const std::string text = feedbackText(doneKey(done));
    if (done == ActionDone::HistoryCleared)
        return controls::toQString(text);
    return controls::toQString(shell::composeCaption(shell::Composition::TextThenCount, text, std::to_string(count)));
}

void showActionDone(QLabel& status, ActionDone done, std::size_t count)
{
    captions::setCaption(&status, actionDoneText(done, count));
}

}  // namespace page
