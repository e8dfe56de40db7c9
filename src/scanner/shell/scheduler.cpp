#include "scanner/shell/scheduler.h"

#include "platform/dates.h"
#include "scanner/shell/settings.h"

#include <string>

namespace shell {

namespace {

constexpr int kShutdownForced = 1;  // clsExitWindows's option: shut down, forced

std::optional<std::time_t> storedMoment(Setting setting)
{
    const std::string text = readSetting(setting);
    if (text.empty())
        return std::nullopt;
    return static_cast<std::time_t>(leadingNumber(text));
}

// The latest of the last scheduled scan's start and the schedule's last
// save; nothing when neither was ever recorded.
std::optional<std::time_t> settledUntil()
{
    std::optional<std::time_t> lastScan = storedMoment(Setting::LastScheduledScan);
    std::optional<std::time_t> saved = storedMoment(Setting::ScheduleSaved);
    if (lastScan && saved)
        return std::max(*lastScan, *saved);
    return lastScan ? lastScan : saved;
}

}  // namespace

ScheduleClock systemClock()
{
    return {[] { return std::time(nullptr); }, [](std::time_t when) { return platform::longWeekdayName(when); }};
}

Scheduler::Scheduler(ScheduleView& view, platform::SessionControl* session, ScheduleClock clock)
    : view_(view), session_(session), clock_(std::move(clock))
{
}

void Scheduler::load()
{
    sched();
    if (!schedule_.runMissed || schedule_.scan() == ScheduledScan::None)
        return;
    const std::optional<std::time_t> settled = settledUntil();
    if (!settled)
        return;
    const std::optional<std::time_t> due = lastDueTime(schedule_, clock_.now(), clock_.weekdayName);
    if (due && *due > *settled)
        missed_ = due;
}

void Scheduler::sched()
{
    schedule_ = shell::sched();
    // A schedule saved now settles every time before it.
    missed_.reset();
}

void Scheduler::checkSchedule()
{
    if (spent_)
        return;
    const std::time_t now = clock_.now();
    std::tm local{};
    if (!localtime_r(&now, &local))
        return;
    const bool due = waiting_
        || (dayTest(schedule_, weekdayNumber(clock_.weekdayName(now)))
            && timeTest(schedule_, local.tm_hour, local.tm_min));
    // A scan is never started inside another: the scheduled one waits for
    // the running one to end, and the timer keeps looking.
    if (view_.scanRunning()) {
        waiting_ = due;
        return;
    }
    if (due)
        fire(now);
    else if (missed_)
        catchUp(now);
}

void Scheduler::fire(std::time_t now)
{
    view_.stopTimer();
    spent_ = true;
    waiting_ = false;
    missed_.reset();
    // Should the record fail, a later start may catch this time up once more.
    (void)storeSetting(Setting::LastScheduledScan, std::to_string(now));
    runScheduledScan();
    bool refused = false;
    if (readSettingTicked(Setting::Shutdown))
        refused = session_ == nullptr || !platform::clsExitWindows(*session_).ExitWindows(kShutdownForced);
    view_.waitLettingEventsRun();
    view_.setScheduledRun(false);
    if (refused)
        view_.showShutdownRefused();
}

void Scheduler::catchUp(std::time_t now)
{
    missed_.reset();
    // Without the record the next start would catch the same time up again.
    if (storeSetting(Setting::LastScheduledScan, std::to_string(now)))
        return;
    runScheduledScan();
    view_.waitLettingEventsRun();
    view_.setScheduledRun(false);
}

void Scheduler::runScheduledScan()
{
    view_.setScheduledRun(true);
    view_.showMainPage();
    if (schedule_.scan() != ScheduledScan::None)
        view_.runScan(schedule_.scan());
}

}  // namespace shell
