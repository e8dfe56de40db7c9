#pragma once
// The scheduled scan: the schedule timer Timer4, which every 50 seconds
// makes the day and the time test and starts at most one scheduled scan
// per run of the scanner, shutting the computer down afterwards when asked;
// and a scheduled scan missed while the scanner was not running, run once
// at its start (never followed by a shutdown) when the schedule asks for it.
//
// Which scheduled times are settled is recorded in the settings: the start
// of the last scheduled scan and the last save of the schedule. A scheduled
// time after both is missed; every scheduled scan records its start before
// it runs, so no time is caught up twice.

#include "platform/session.h"
#include "scanner/shell/schedule.h"

#include <ctime>
#include <functional>
#include <optional>

namespace shell {

// What the scheduler asks of the main window.
class ScheduleView {
public:
    virtual ~ScheduleView() = default;
    // A scan of any mode is running (or paused).
    virtual bool scanRunning() const = 0;
    // Timer4 off, for the rest of the run.
    virtual void stopTimer() = 0;
    // scheduledRun, which the scans read.
    virtual void setScheduledRun(bool on) = 0;
    virtual void showMainPage() = 0;
    // Runs the quick or the smart scan; returns when it has ended.
    virtual void runScan(ScheduledScan scan) = 0;
    // Waits 2 ms, letting window events run.
    virtual void waitLettingEventsRun() = 0;
    // The computer was to be shut down after the scheduled scan and the
    // system refused.
    virtual void showShutdownRefused() = 0;
};

// The clock the scheduler reads.
struct ScheduleClock {
    std::function<std::time_t()> now;
    WeekdayName weekdayName;
};

// The system's clock and weekday names.
ScheduleClock systemClock();

class Scheduler {
public:
    // session: where the shutdown is asked for; none refuses it.
    Scheduler(ScheduleView& view, platform::SessionControl* session, ScheduleClock clock);

    // At the main window's load: sched, and the scheduled time missed since
    // the last one settled, when the schedule asks for missed scans.
    void load();
    // Reloads the schedule copy (at load and after every save).
    void sched();
    // Timer4_Timer: each tick starts the scheduled scan when it is due, or
    // catches up a missed one.
    void checkSchedule();

    const Schedule& schedule() const { return schedule_; }
    // The one scheduled scan of this run has started: the timer is off.
    bool spent() const { return spent_; }
    // The missed scheduled time still to be caught up.
    std::optional<std::time_t> missedTime() const { return missed_; }

private:
    void fire(std::time_t now);
    void catchUp(std::time_t now);
    // Runs the schedule's scan with scheduledRun set.
    void runScheduledScan();

    ScheduleView& view_;
    platform::SessionControl* session_;
    ScheduleClock clock_;
    Schedule schedule_;
    bool spent_ = false;
    // The schedule came due while another scan ran: it starts once that has ended.
    bool waiting_ = false;
    std::optional<std::time_t> missed_;
};

}  // namespace shell
