#pragma once
// The process watch on the main window: Timer3 (250 ms, running from the
// window's creation) drives the watch's passes while Auto Protect is on;
// threats are announced by the threat pop-up. The start-up sequence runs
// the first pass.

#include "scanner/protection/process_watch.h"

#include <QObject>

class QTimer;
class QWidget;
namespace startup {
struct ScannerState;
}

class ProcessWatchController : public QObject, private protection::WatchView {
    Q_OBJECT

public:
    // Timer3 becomes a child of window, which also parents messages.
    ProcessWatchController(QWidget& window, startup::ScannerState& state);

    // Start-up: the process array is initialised and, when it can list the
    // running processes, the first pass runs.
    void start();

    const protection::ProcessWatch& watch() const { return watch_; }

private:
    void pump() override;
    void stopTimer3() override;
    void startTimer3() override;
    void ShowThreatPopup(const protection::ThreatRecord& record, bool offerMarkSafe) override;
    void tellFailure(std::string_view text) override;

    QWidget& window_;
    startup::ScannerState& state_;
    QTimer* Timer3_;
    protection::ProcessWatch watch_;
};
