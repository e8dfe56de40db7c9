#pragma once
// Frame7, the settings page: language, start with the session, what to do
// with a threat, update and context-menu options, and the update button.

#include "platform/write_failure.h"

#include <QFrame>

#include <memory>
#include <optional>

namespace Ui {
class SettingsPage;
}

namespace page {

// Tells the user that a setting was not saved, which value and why.
void showSettingNotSaved(QWidget* parent, const platform::WriteFailure& failure);

class SettingsPage : public QFrame {
    Q_OBJECT

public:
    explicit SettingsPage(QWidget* parent = nullptr);
    ~SettingsPage() override;

    // Fills the language list and sets every control from the store; a
    // control whose state changes runs its handler, as a click would.
    void loadFromStore();
    // While a database update runs, FreeLink15 is disabled, pbar1 shows
    // its progress and cmdCancelUpdate stops it.
    void setUpdateRunning(bool running);
    void setUpdateProgress(int percent);
    // The running update was asked to stop: its Cancel is disabled.
    void setUpdateCancelled();

signals:
    // "language" changed: the window's texts are to be loaded again.
    void languageChanged();
    // "Check update Now" was clicked.
    void updateCheckRequested();
    // The running database update's Cancel was clicked.
    void updateCancelRequested();

private:
    void Combo1_Click(int index);
    void Check2_Click(bool checked);
    void Option1_Click(int index);
    void Check3_Click(bool checked);
    void Check4_Click(bool checked);
    void FreeLink15_Click();
    void cmdCancelUpdate_Click();
    // A write a click asked for failed: the user is told, and the controls
    // show again what the store holds.
    void reportFailure(const std::optional<platform::WriteFailure>& failure);
    void showStored();

    std::unique_ptr<Ui::SettingsPage> ui_;
    // While the page sets its controls from the store, their handlers write
    // back what is already stored: a failure there changes nothing the user
    // chose, and is not reported.
    bool loading_ = false;
};

}  // namespace page
