/*
 * Sends every message box through a process-wide hook. When tests have enabled the hook, or
 * answers are queued, showMessageBox records the request and returns the front queued answer, or
 * the request's default answer, without showing anything. Otherwise it builds the box with
 * makeMessageBox and runs it modally. takeShown hands over the recorded requests and empties the
 * record.
 */
#include "controls/message_box.h"

#include "controls/keyboard.h"
#include "controls/window_colours.h"

#include <QAbstractButton>

#include <deque>

namespace controls {

namespace {

struct HookState {
    bool enabled = false;
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<MessageRequest> shown;
};

HookState& hook()
{
    static HookState state;
    return state;
}

QMessageBox::StandardButton defaultAnswer(const MessageRequest& request)
{
    if (request.defaultButton != QMessageBox::NoButton)
        return request.defaultButton;
    // With no default button set, the answer is Ok only when Ok is among the buttons; otherwise it
    // is NoButton.
    return request.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
}

}  // namespace

QMessageBox::StandardButton showMessageBox(QWidget* parent, const MessageRequest& request)
{
    HookState& state = hook();
    if (state.enabled || !state.answers.empty()) {
        state.shown.push_back(request);
        if (state.answers.empty())
            return defaultAnswer(request);
        QMessageBox::StandardButton answer = state.answers.front();
        state.answers.pop_front();
        return answer;
    }
    // exec returns the chosen standard button as an int, and the box is destroyed when the
    // temporary pointer goes out of scope.
    return static_cast<QMessageBox::StandardButton>(makeMessageBox(parent, request)->exec());
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const MessageRequest& request)
{
    auto box = std::make_unique<QMessageBox>(request.icon, request.title, request.text, request.buttons, parent);
    if (request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    if (QAbstractButton* yes = box->button(QMessageBox::Yes); yes && !request.yesText.isEmpty())
        yes->setText(request.yesText);
    if (QAbstractButton* no = box->button(QMessageBox::No); no && !request.noText.isEmpty())
        no->setText(request.noText);
    box->setAccessibleName(request.title);
    ownColours(*box);
    prepareForKeyboard(*box);
    return box;
}

void MessageBoxHook::enableForTests()
{
    hook().enabled = true;
}

void MessageBoxHook::queueAnswer(QMessageBox::StandardButton answer)
{
    hook().answers.push_back(answer);
}

std::vector<MessageRequest> MessageBoxHook::takeShown()
{
    // exchange leaves the record empty, so each request is returned once.
    return std::exchange(hook().shown, {});
}

}  // namespace controls
