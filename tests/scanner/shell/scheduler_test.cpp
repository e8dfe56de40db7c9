// The scheduled scan's logic with a clock and weekday names of the test's
// choosing: the day and time tests, one scheduled scan per run, the
// shutdown through a dry-run session, and the missed scan at start.

#include "scanner/shell/schedule.h"
#include "scanner/shell/scheduler.h"
#include "scanner/shell/settings.h"
#include "support/december_2026.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <vector>

using namespace shell;
using testing_support::TempFolder;
using testing_support::TempRegistry;

namespace {

// Builds a local time on a day of the helper's fixed month, so every test works in the same
// calendar.
std::time_t at(int day, int hour, int minute, int second = 0)
{
    return testing_support::december2026(day, hour, minute, second);
}

// These are the days of that month the tests treat as the named weekdays, running on consecutive
// days from Monday to Friday.
constexpr int kMonday = 14;
constexpr int kTuesday = 15;
constexpr int kWednesday = 16;
constexpr int kThursday = 17;
constexpr int kFriday = 18;

// The names of a system language, Sunday first as the C library counts.
using DayNames = std::array<const char*, 7>;
// Indexed by tm_wday, where Sunday is 0 and Saturday is 6.
constexpr DayNames kEnglish{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr DayNames kFrench{"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};

WeekdayName namesOf(const DayNames& names)
{
    // The names are captured by copy, so the clock stays valid after the array it was given goes
    // out of scope. Each time is turned into local time before tm_wday is looked up.
    return [names](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        return std::string(names[std::size_t(local.tm_wday)]);
    };
}

// The window as the scheduler sees it: what it was asked, in order.
class RecordingScheduleView : public ScheduleView {
public:
    bool scanRunning() const override { return running; }
    void stopTimer() override { events.push_back("timer off"); }
    void setScheduledRun(bool on) override { events.push_back(on ? "scheduledRun 1" : "scheduledRun 0"); }
    void showMainPage() override { events.push_back("main page"); }
    void runScan(ScheduledScan scan) override
    {
        events.push_back(scan == ScheduledScan::Quick ? "quick scan" : "smart scan");
        // Lets a test act while the scan runs, before the scheduler waits and clears the
        // scheduled-run flag.
        if (duringScan)
            duringScan();
    }
    void waitLettingEventsRun() override { events.push_back("wait"); }
    void showShutdownRefused() override { events.push_back("shutdown refused"); }

    bool running = false;
    std::function<void()> duringScan;
    std::vector<std::string> events;
};

// A session that refuses every request.
class RefusingSession : public platform::SessionControl {
public:
    // Refusing makes the scheduler show the shutdown as refused instead of shutting down.
    [[nodiscard]] bool request(platform::SessionRequest) override { return false; }
};

// These are the calls a due quick scan makes without a shutdown. The timer is stopped first, the
// scheduled-run flag is set before the main page, the scan and the wait, and the flag is cleared
// last.
const std::vector<std::string> kQuickScanWithoutShutdown{"timer off",  "scheduledRun 1", "main page",
                                                         "quick scan", "wait",           "scheduledRun 0"};

class SchedulerTest : public testing::Test {
protected:
    // The dry-run session records each request as a line of session.log. requests_ is declared
    // before session_, so it is already built for this initializer.
    SchedulerTest() : session_(requests_.path() / "session.log") {}

    // The schedule as the page stores it.
    static void store(std::initializer_list<std::pair<Setting, const char*>> values)
    {
        for (const auto& [setting, text] : values)
            ASSERT_TRUE(writeSetting(setting, text)) << valueName(setting);
    }
    static void storeEveryDayAt(const char* hour, const char* minute, const char* mode = "1")
    {
        store({{Setting::EveryDay, "1"},
               {Setting::StartHour, hour},
               {Setting::StartMinute, minute},
               {Setting::ScanMode, mode}});
    }

    // Each call builds a new Scheduler, which drops the previous one and its spent state. Its
    // clock reads now_, so tickAt moves time by assigning it, and load reads the stored schedule
    // at that time.
    Scheduler& start(std::time_t when, const DayNames& names = kEnglish)
    {
        now_ = when;
        scheduler_ =
            std::make_unique<Scheduler>(view_, &session_, ScheduleClock{[this] { return now_; }, namesOf(names)});
        scheduler_->load();
        return *scheduler_;
    }
    void tickAt(std::time_t when)
    {
        now_ = when;
        scheduler_->checkSchedule();
    }
    std::string sessionRequests() const
    {
        std::ifstream in(requests_.path() / "session.log");
        // When nothing was requested the file may not exist. The stream then fails, and the empty
        // range gives an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    long long stored(Setting setting) const { return readSettingNumber(setting); }

    TempRegistry registry_;
    TempFolder requests_;
    platform::DryRunSession session_;
    RecordingScheduleView view_;
    std::time_t now_ = 0;
    // Declared last, so it is destroyed first, before the view and the session it was given.
    std::unique_ptr<Scheduler> scheduler_;
};

}  // namespace

TEST(Schedule, WeekdayNumberFromTheFirstTwoLettersOfTheName)
{
    // Only the first two letters count, without regard to case. Monday is 1 through Sunday 7, a
    // name that is too short or starts otherwise gives 0, and samedi and Montag match for that
    // reason.
    struct Case {
        const char* name;
        int number;
    } cases[] = {
        {"Monday", 1},   {"tuesday", 2}, {"WEDNESDAY", 3}, {"Thursday", 4}, {"Friday", 5},
        {"Saturday", 6}, {"Sunday", 7},  {"mercredi", 0},  {"Mittwoch", 0}, {"jeudi", 0},
        {"", 0},         {"s", 0},       {"samedi", 6},  // French Saturday happens to begin as the English one
        {"Montag", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(weekdayNumber(c.name), c.number) << c.name;
}

TEST_F(SchedulerTest, DayAndTimeTests)
{
    struct Case {
        const char* name;
        std::vector<std::pair<Setting, const char*>> schedule;
        std::time_t tick;
        const DayNames* names;
        bool starts;
    };
    using S = Setting;
    const std::vector<std::pair<S, const char*>> everyDay1230{
        {S::EveryDay, "1"}, {S::StartHour, "12"}, {S::StartMinute, "30"}};
    const std::vector<std::pair<S, const char*>> wednesday1230{
        {S::EveryWednesday, "1"}, {S::StartHour, "12"}, {S::StartMinute, "30"}};
    // A scan starts only inside the stored minute: 12:30:40 starts and 12:31 does not. Every day
    // ignores the weekday's name, while a single weekday needs an English name. A missing
    // schedule, or an every-day flag other than 1, starts nothing.
    const Case cases[] = {
        {"every day, any weekday", everyDay1230, at(kMonday, 12, 30, 40), &kEnglish, true},
        {"every day, another weekday", everyDay1230, at(kFriday, 12, 30, 0), &kEnglish, true},
        {"every day, a minute late", everyDay1230, at(kMonday, 12, 31), &kEnglish, false},
        {"every day, an hour late", everyDay1230, at(kMonday, 13, 30), &kEnglish, false},
        {"every day, names of another language", everyDay1230, at(kWednesday, 12, 30), &kFrench, true},
        {"Wednesday on a Wednesday", wednesday1230, at(kWednesday, 12, 30), &kEnglish, true},
        {"Wednesday on a Thursday", wednesday1230, at(kThursday, 12, 30), &kEnglish, false},
        {"Wednesday named mercredi", wednesday1230, at(kWednesday, 12, 30), &kFrench, false},
        {"stored minute 0",
         {{S::EveryDay, "1"}, {S::StartHour, "7"}, {S::StartMinute, "0"}},
         at(kMonday, 7, 0),
         &kEnglish,
         true},
        {"hour and minute with leading zeros",
         {{S::EveryDay, "1"}, {S::StartHour, "07"}, {S::StartMinute, "05"}},
         at(kMonday, 7, 5),
         &kEnglish,
         true},
        {"nothing stored is midnight on no day", {}, at(kMonday, 0, 0), &kEnglish, false},
        {"every day flag not 1",
         {{S::EveryDay, "2"}, {S::StartHour, "12"}, {S::StartMinute, "30"}},
         at(kMonday, 12, 30),
         &kEnglish,
         false},
    };
    for (const Case& c : cases) {
        // Each case writes into its own empty store, so one case's values do not carry into the
        // next.
        TempRegistry fresh;
        view_.events.clear();
        for (const auto& [setting, text] : c.schedule)
            ASSERT_TRUE(writeSetting(setting, text)) << c.name;
        ASSERT_TRUE(writeSetting(S::ScanMode, "1"));
        // Starting a minute before the tick leaves the first tick to decide whether the scan
        // starts.
        start(c.tick - 60, *c.names);
        tickAt(c.tick);
        EXPECT_EQ(view_.events, c.starts ? kQuickScanWithoutShutdown : std::vector<std::string>{}) << c.name;
        // spent turns true only when the scheduled scan ran.
        EXPECT_EQ(scheduler_->spent(), c.starts) << c.name;
    }
}

TEST_F(SchedulerTest, TheScanModeChoosesTheScan)
{
    struct Case {
        const char* mode;
        std::vector<std::string> events;
    } cases[] = {
        {"1", kQuickScanWithoutShutdown},
        {"2", {"timer off", "scheduledRun 1", "main page", "smart scan", "wait", "scheduledRun 0"}},
        {"", {"timer off", "scheduledRun 1", "main page", "wait", "scheduledRun 0"}},
        {"3", {"timer off", "scheduledRun 1", "main page", "wait", "scheduledRun 0"}},
    };
    // Each case stores its mode over the last one and starts a new Scheduler, so the earlier
    // case's scan does not block it. An empty or unknown mode still stops the timer and shows the
    // main page, but runs no scan.
    for (const Case& c : cases) {
        view_.events.clear();
        storeEveryDayAt("12", "30", c.mode);
        start(at(kMonday, 9, 0));
        tickAt(at(kMonday, 12, 30));
        EXPECT_EQ(view_.events, c.events) << c.mode;
    }
    // No shutdown was stored, so no case asked the session for anything.
    EXPECT_EQ(sessionRequests(), "");
}

TEST_F(SchedulerTest, OneScheduledScanPerRun)
{
    storeEveryDayAt("12", "30");
    start(at(kMonday, 9, 0));
    // Both ticks fall in the due minute and Tuesday's time comes too, yet only the first tick
    // scans.
    tickAt(at(kMonday, 12, 30, 10));
    tickAt(at(kMonday, 12, 30, 59));
    tickAt(at(kTuesday, 12, 30));
    // Saving the schedule while spent does not wake the timer.
    scheduler_->sched();
    tickAt(at(kWednesday, 12, 30));
    EXPECT_EQ(view_.events, kQuickScanWithoutShutdown);
    EXPECT_TRUE(scheduler_->spent());
    // The recorded time is the tick that started the scan, to the second.
    EXPECT_EQ(stored(Setting::LastScheduledScan), at(kMonday, 12, 30, 10));
}

TEST_F(SchedulerTest, ShutdownAfterTheScanThroughTheSession)
{
    storeEveryDayAt("12", "30");
    store({{Setting::Shutdown, "1"}});
    start(at(kMonday, 9, 0));
    tickAt(at(kMonday, 12, 30));
    EXPECT_EQ(view_.events, kQuickScanWithoutShutdown);
    // The shutdown goes to the session after the scan and leaves no event in the view.
    EXPECT_EQ(sessionRequests(), "shutdown\n");
}

TEST_F(SchedulerTest, ShutdownWithoutAScanModeShutsDownWithoutAScan)
{
    storeEveryDayAt("12", "30", "");
    store({{Setting::Shutdown, "1"}});
    start(at(kMonday, 9, 0));
    // With no scan mode, the shutdown still follows the empty run.
    tickAt(at(kMonday, 12, 30));
    EXPECT_EQ(view_.events,
              (std::vector<std::string>{"timer off", "scheduledRun 1", "main page", "wait", "scheduledRun 0"}));
    EXPECT_EQ(sessionRequests(), "shutdown\n");
}

TEST_F(SchedulerTest, TheShutdownSettingIsReadAgainAfterTheScan)
{
    storeEveryDayAt("12", "30");
    start(at(kMonday, 9, 0));
    // Changed during the scan: the scan's end reads the store, not the copy.
    view_.duringScan = [] { ASSERT_TRUE(writeSetting(Setting::Shutdown, "1")); };
    tickAt(at(kMonday, 12, 30));
    EXPECT_EQ(sessionRequests(), "shutdown\n");
}

TEST_F(SchedulerTest, ARefusedShutdownIsShown)
{
    storeEveryDayAt("12", "30");
    store({{Setting::Shutdown, "1"}});
    RefusingSession refusing;
    for (platform::SessionControl* session :
         {static_cast<platform::SessionControl*>(&refusing), static_cast<platform::SessionControl*>(nullptr)}) {
        view_.events.clear();
        // A clock fixed on the due minute lets the first check start the scan at once.
        Scheduler scheduler(view_, session, {[] { return at(kMonday, 12, 30); }, namesOf(kEnglish)});
        scheduler.load();
        scheduler.checkSchedule();
        // Checked first, so that indexing the second-to-last event stays inside the list.
        ASSERT_FALSE(view_.events.empty());
        EXPECT_EQ(view_.events.back(), "shutdown refused");
        EXPECT_EQ(view_.events[view_.events.size() - 2], "scheduledRun 0");
    }
}

TEST_F(SchedulerTest, DueWhileAnotherScanRunsStartsOnceThatHasEnded)
{
    storeEveryDayAt("12", "30");
    start(at(kMonday, 9, 0));
    view_.running = true;
    tickAt(at(kMonday, 12, 30, 20));
    // Both ticks, the second one after the due minute, find a scan running and do nothing.
    tickAt(at(kMonday, 12, 31, 10));
    EXPECT_TRUE(view_.events.empty());
    view_.running = false;
    // At 12:32, past the due minute, the held scan starts as soon as the other scan has ended.
    tickAt(at(kMonday, 12, 32, 0));
    EXPECT_EQ(view_.events, kQuickScanWithoutShutdown);
}

TEST_F(SchedulerTest, MissedScanAtStart)
{
    using S = Setting;
    struct Case {
        const char* name;
        std::vector<std::pair<S, const char*>> schedule;
        std::optional<std::time_t> lastScan;
        std::optional<std::time_t> saved;
        std::time_t start;
        const DayNames* names;
        std::optional<std::time_t> missed;
    };
    const std::vector<std::pair<S, const char*>> everyDay{{S::EveryDay, "1"}, {S::RunMissedScan, "1"}};
    const std::vector<std::pair<S, const char*>> wednesday{{S::EveryWednesday, "1"}, {S::RunMissedScan, "1"}};
    // A missed time is the latest due time before the start, with the start's own minute counting.
    // From Thursday 10:00, with the last scan on Monday, it is Wednesday 12:30. A due time earlier
    // than the recorded save or last scan does not count. Nor does anything count with no record
    // at all, the run-missed box clear, no scan mode, an unmatched weekday name or an out-of-range
    // minute.
    const Case cases[] = {
        {"yesterday's time", everyDay, {}, at(kMonday, 9, 0), at(kTuesday, 10, 0), &kEnglish, at(kMonday, 12, 30)},
        {"the latest of several",
         everyDay,
         at(kMonday, 12, 30),
         {},
         at(kThursday, 10, 0),
         &kEnglish,
         at(kWednesday, 12, 30)},
        {"today's, in its very minute",
         everyDay,
         {},
         at(kMonday, 9, 0),
         at(kTuesday, 12, 30, 5),
         &kEnglish,
         at(kTuesday, 12, 30)},
        {"the weekday's, days ago",
         wednesday,
         {},
         at(kMonday, 9, 0),
         at(kFriday, 10, 0),
         &kEnglish,
         at(kWednesday, 12, 30)},
        {"saved after the time", everyDay, {}, at(kMonday, 13, 0), at(kTuesday, 10, 0), &kEnglish, {}},
        {"already run", everyDay, at(kMonday, 12, 30, 40), at(kMonday, 9, 0), at(kTuesday, 10, 0), &kEnglish, {}},
        {"nothing recorded", everyDay, {}, {}, at(kTuesday, 10, 0), &kEnglish, {}},
        {"the box clear", {{S::EveryDay, "1"}}, {}, at(kMonday, 9, 0), at(kTuesday, 10, 0), &kEnglish, {}},
        {"no scan mode",
         {{S::EveryDay, "1"}, {S::RunMissedScan, "1"}, {S::ScanMode, ""}},
         {},
         at(kMonday, 9, 0),
         at(kTuesday, 10, 0),
         &kEnglish,
         {}},
        {"the weekday's name never matches", wednesday, {}, at(kMonday, 9, 0), at(kFriday, 10, 0), &kFrench, {}},
        {"no time of day",
         {{S::EveryDay, "1"}, {S::RunMissedScan, "1"}, {S::StartMinute, "75"}},
         {},
         at(kMonday, 9, 0),
         at(kTuesday, 10, 0),
         &kEnglish,
         {}},
    };
    for (const Case& c : cases) {
        TempRegistry fresh;
        // The common time and mode are written first, so a case's own values replace them.
        ASSERT_TRUE(writeSetting(S::StartHour, "12"));
        ASSERT_TRUE(writeSetting(S::StartMinute, "30"));
        ASSERT_TRUE(writeSetting(S::ScanMode, "1"));
        for (const auto& [setting, text] : c.schedule)
            ASSERT_TRUE(writeSetting(setting, text)) << c.name;
        if (c.lastScan) {
            ASSERT_TRUE(writeSetting(S::LastScheduledScan, std::to_string(*c.lastScan)));
        }
        if (c.saved) {
            ASSERT_TRUE(writeSetting(S::ScheduleSaved, std::to_string(*c.saved)));
        }
        EXPECT_EQ(start(c.start, *c.names).missedTime(), c.missed) << c.name;
    }
}

// The missed scan runs without stopping the timer and never asks for the shutdown. It records its
// tick as the last scan, which also keeps a restart at 11:00 from finding it missed again.
TEST_F(SchedulerTest, AMissedScanRunsOnceAtTheFirstTickAndNeverShutsDown)
{
    storeEveryDayAt("12", "30");
    store({{Setting::RunMissedScan, "1"}, {Setting::Shutdown, "1"}});
    ASSERT_TRUE(writeSetting(Setting::ScheduleSaved, std::to_string(at(kMonday, 9, 0))));
    start(at(kTuesday, 10, 0));
    tickAt(at(kTuesday, 10, 0, 50));
    EXPECT_EQ(view_.events,
              (std::vector<std::string>{"scheduledRun 1", "main page", "quick scan", "wait", "scheduledRun 0"}));
    EXPECT_EQ(sessionRequests(), "");
    EXPECT_EQ(stored(Setting::LastScheduledScan), at(kTuesday, 10, 0, 50));
    EXPECT_FALSE(scheduler_->missedTime());

    // Not twice in this run, nor after a restart.
    view_.events.clear();
    tickAt(at(kTuesday, 10, 1, 40));
    EXPECT_TRUE(view_.events.empty());
    EXPECT_FALSE(start(at(kTuesday, 11, 0)).missedTime());

    // The day's own scheduled scan still comes, with its shutdown.
    tickAt(at(kTuesday, 12, 30));
    EXPECT_EQ(view_.events, kQuickScanWithoutShutdown);
    EXPECT_EQ(sessionRequests(), "shutdown\n");
}

TEST_F(SchedulerTest, TheScheduledTimeAtTheFirstTickTakesThePlaceOfTheMissedScan)
{
    storeEveryDayAt("12", "30");
    store({{Setting::RunMissedScan, "1"}});
    ASSERT_TRUE(writeSetting(Setting::ScheduleSaved, std::to_string(at(kMonday, 9, 0))));
    // Started at 12:30:05, the missed time is this same 12:30.
    ASSERT_TRUE(start(at(kTuesday, 12, 30, 5)).missedTime());
    // The first tick falls in the due minute, so the regular scan runs instead, and the next tick
    // adds nothing.
    tickAt(at(kTuesday, 12, 30, 55));
    tickAt(at(kTuesday, 12, 31, 45));
    EXPECT_EQ(view_.events, kQuickScanWithoutShutdown);
}

TEST_F(SchedulerTest, AMissedScanWaitsForARunningScan)
{
    storeEveryDayAt("12", "30");
    store({{Setting::RunMissedScan, "1"}});
    ASSERT_TRUE(writeSetting(Setting::ScheduleSaved, std::to_string(at(kMonday, 9, 0))));
    start(at(kTuesday, 10, 0));
    view_.running = true;
    // A scan is running, so the missed scan is held until the next free tick.
    tickAt(at(kTuesday, 10, 0, 50));
    EXPECT_TRUE(view_.events.empty());
    view_.running = false;
    tickAt(at(kTuesday, 10, 1, 40));
    EXPECT_EQ(view_.events,
              (std::vector<std::string>{"scheduledRun 1", "main page", "quick scan", "wait", "scheduledRun 0"}));
}

TEST_F(SchedulerTest, NoMissedScanWithoutItsRecordOrAfterASave)
{
    for (const char* how : {"store read-only", "schedule saved"}) {
        TempRegistry fresh;
        view_.events.clear();
        storeEveryDayAt("12", "30");
        store({{Setting::RunMissedScan, "1"}});
        ASSERT_TRUE(writeSetting(Setting::ScheduleSaved, std::to_string(at(kMonday, 9, 0))));
        ASSERT_TRUE(start(at(kTuesday, 10, 0)).missedTime()) << how;
        // One case makes the store refuse writes, so the last scan cannot be recorded. The other
        // calls sched, as a save does. Either way the first tick runs nothing.
        if (std::string_view(how) == "store read-only")
            fresh.reopen("HKLM");
        else
            scheduler_->sched();
        tickAt(at(kTuesday, 10, 0, 50));
        EXPECT_TRUE(view_.events.empty()) << how;
    }
}
