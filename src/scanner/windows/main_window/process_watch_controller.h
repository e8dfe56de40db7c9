#pragma once
// The process watch on the main window: Timer3 (250 ms, running from the
// window's creation) drives the watch's passes while Auto Protect is on;
// threats are announced by the threat pop-up. The start-up sequence runs
// the first pass. Digests are made on the watch's workers; when one is
// done, the window runs the pass that judges its processes.
//
// Nothing the watch announces holds it: the pop-up, whose threat policy may
// end in a message ("could not be deleted"), and the failure messages open
// after the pass, with Timer3 running, so that a message waiting for OK
// never stops the next pass from ending a threat.

#include "scanner/protection/process_watch.h"

#include <QObject>

class MainWindow;
class QTimer;
namespace startup {
struct ScannerState;
}

class ProcessWatchController : public QObject, private protection::WatchView {
    Q_OBJECT

public:
    // Timer3 becomes a child of window, which also parents messages and
    // shows the raised threat count.
    ProcessWatchController(MainWindow& window, startup::ScannerState& state);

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
    void digestDone() override;

    MainWindow& window_;
    startup::ScannerState& state_;
    QTimer* Timer3_;
    protection::ProcessWatch watch_;
};
