#pragma once
// The database update as the main window shows it: FreeLink15, pbar1 and
// the Cancel button cmdCancelUpdate of the settings page, Label30 and the
// information panel of the main page, and the update's messages.

#include "scanner/update/update_view.h"

#include <QObject>

class MainWindow;
namespace startup {
struct ScannerState;
}

class UpdateController : public QObject, private update::UpdateView {
    Q_OBJECT

public:
    UpdateController(MainWindow& window, startup::ScannerState& state);

    // The handler of "Check update Now": the whole check, the window
    // answering all the while.
    void checkForUpdates();
    // The handler of the running check's Cancel: the check stops at its
    // next step, keeping the pieces applied so far.
    void cancel();

private:
    void setUpdateRunning(bool running) override;
    void setProgress(int percent) override;
    void pump() override;
    bool cancelRequested() const override;
    void showLastUpdate(std::string_view date) override;
    void showMessage(update::UpdateMessage kind, std::string_view text) override;
    void updateinformation() override;

    MainWindow& window_;
    startup::ScannerState& state_;
    bool running_ = false;
    bool cancelled_ = false;
};
