/*
 * Routes the folder and open-file choices through a process-wide hook before Qt's file dialogs.
 * While tests have turned the hook on, or while answers are queued, each call takes the front
 * answer, or returns empty, and no dialog opens. Both choosers share hookedAnswer, so queued
 * answers are used in call order, whichever chooser asks.
 */
#include "controls/common_dialog.h"

#include <QFileDialog>

#include <deque>
#include <optional>

namespace controls {

namespace {

struct HookState {
    bool enabled = false;
    std::deque<QString> answers;
};

HookState& hook()
{
    static HookState state;
    return state;
}

// The queued answer when the hook is on.
std::optional<QString> hookedAnswer()
{
    HookState& state = hook();
    // Queuing an answer alone, without enableForTests, already diverts the next calls until the
    // queue runs dry.
    if (!state.enabled && state.answers.empty())
        return std::nullopt;
    if (state.answers.empty())
        return QString();
    QString answer = state.answers.front();
    state.answers.pop_front();
    return answer;
}

}  // namespace

QString chooseFolder(QWidget* parent, const QString& title, const QString& startFolder)
{
    if (std::optional<QString> answer = hookedAnswer())
        return *answer;
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

QString chooseOpenFile(QWidget* parent, const QString& title, const QString& startFolder, const QString& filter)
{
    if (std::optional<QString> answer = hookedAnswer())
        return *answer;
    return QFileDialog::getOpenFileName(parent, title, startFolder, filter);
}

void CommonDialogHook::enableForTests()
{
    hook().enabled = true;
}

void CommonDialogHook::queueAnswer(const QString& answer)
{
    hook().answers.push_back(answer);
}

}  // namespace controls
