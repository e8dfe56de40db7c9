#pragma once
// The scheduled scans of the main window: the schedule timer Timer4 (every
// 50 seconds from the window's load) and the scheduler's view over the
// window's scans, its main page and the user's session.

#include "scanner/shell/scheduler.h"

#include <QObject>

class MainWindow;
class QTimer;
namespace startup {
struct ScannerState;
}

class ScheduleController : public QObject, public shell::ScheduleView {
    Q_OBJECT

public:
    ScheduleController(MainWindow& window, startup::ScannerState& state,
                       shell::ScheduleClock clock = shell::systemClock());
    ~ScheduleController() override;

    // sched, the missed scheduled scan, and Timer4 started.
    void load();
    shell::Scheduler& scheduler() { return scheduler_; }

    // ScheduleView
    bool scanRunning() const override;
    void stopTimer() override;
    void setScheduledRun(bool on) override;
    void showMainPage() override;
    void runScan(shell::ScheduledScan scan) override;
    void waitLettingEventsRun() override;
    void showShutdownRefused() override;

private:
    MainWindow& window_;
    startup::ScannerState& state_;
    shell::Scheduler scheduler_;
    QTimer* Timer4_ = nullptr;
};
