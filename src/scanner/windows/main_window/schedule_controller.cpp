/*
 * Bridges the scheduler to the main window: Timer4 drives its schedule checks, a save on the
 * schedule page triggers sched, and the view methods let it start quick or smart scans, ask
 * whether a scan is running and show the main page. The timer is created stopped.
 */
#include "scanner/windows/main_window/schedule_controller.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/shell/language_keys.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/scan_controller.h"
#include "scanner/windows/main_window/schedule_page.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

// 50 seconds between schedule checks.
constexpr int kTimer4Interval = 50000;  // ms
constexpr int kWaitAfterScan = 2;       // ms

}  // namespace

ScheduleController::ScheduleController(MainWindow& window, startup::ScannerState& state, shell::ScheduleClock clock)
    : QObject(&window), window_(window), state_(state), scheduler_(*this, state.session.get(), std::move(clock))
{
    Timer4_ = new QTimer(this);
    Timer4_->setObjectName("Timer4");
    Timer4_->setInterval(kTimer4Interval);
    connect(Timer4_, &QTimer::timeout, this, [this] { scheduler_.checkSchedule(); });
    connect(window.schedulePage(), &page::SchedulePage::saved, this, [this] { scheduler_.sched(); });
}

ScheduleController::~ScheduleController() = default;

void ScheduleController::load()
{
    // Timer4 starts only after the scheduler has loaded, so no check runs on an unloaded schedule.
    scheduler_.load();
    Timer4_->start();
}

bool ScheduleController::scanRunning() const
{
    return window_.scans().modes().running();
}

void ScheduleController::stopTimer()
{
    Timer4_->stop();
}

void ScheduleController::setScheduledRun(bool on)
{
    // Kept in both the shared scanner state, as 1 or 0, and the scan modes' own flag.
    state_.scheduledRun = on ? 1 : 0;
    window_.scans().modes().scheduledRun = on;
}

void ScheduleController::showMainPage()
{
    window_.FreeLink8_Click();
}

void ScheduleController::runScan(shell::ScheduledScan scan)
{
    // Any other kind of scheduled scan starts nothing.
    if (scan == shell::ScheduledScan::Quick)
        window_.scans().modes().quickScan();
    else if (scan == shell::ScheduledScan::Smart)
        window_.scans().modes().smartScan();
}

void ScheduleController::waitLettingEventsRun()
{
    // Handles pending events for at most about 2 ms, then returns.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitAfterScan);
}

void ScheduleController::showShutdownRefused()
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = "Norvane Anti Malware Scanner";
    request.text = controls::toQString(shell::windowTextOrEnglish("341"));
    controls::showMessageBox(&window_, request);
}
