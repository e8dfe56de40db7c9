// The schedule page Frame9 and the schedule timer Timer4 on the main
// window, driven by control names on the offscreen platform, with a clock
// of the test's choosing and a dry-run session.

#include "controls/message_box.h"
#include "platform/session.h"
#include "scanner/shell/settings.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/scan_controller.h"
#include "scanner/windows/main_window/schedule_controller.h"
#include "support/december_2026.h"
#include "support/delivered_app_folder.h"
#include "support/named_control.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/window_test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <memory>

using testing_support::DeliveredAppFolder;
using testing_support::DriveC;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;
using testing_support::TempRegistry;

namespace {

// Converts a day, hour, minute and optional second into a time through
// testing_support::december2026, so every clock in these tests falls in one month; at(14, 9, 0)
// and at(14, 9, 0, 0) are the same instant.
std::time_t at(int day, int hour, int minute, int second = 0)
{
    return testing_support::december2026(day, hour, minute, second);
}

// Names the weekday of a time from localtime_r's tm_wday, whatever the process locale, and is
// handed to ScheduleController as its weekday function.
std::string englishWeekday(std::time_t when)
{
    // The order must follow tm_wday, which counts from Sunday as 0, so a tm_wday of 2 gives
    // "Tuesday".
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::tm local{};
    localtime_r(&when, &local);
    return names[local.tm_wday];
}

// A loaded main window over drive C: in a temporary folder, with no vendor
// server to reach and no processes to scan, whose session only records.
struct Window {
    // Members are built in declaration order, so temp exists before drive and proc read its path,
    // and state exists before the window that is built over it.
    Window()
        : drive(temp.path()), vendor("NORVANE_VENDOR_HOST", "127.0.0.1:1"),
          proc("NORVANE_PROC_ROOT", (temp.path() / "proc").string())
    {
        // Writing an empty file makes the proc folder exist, so NORVANE_PROC_ROOT names a real
        // directory with no process entries in it.
        temp.write("proc/.keep", "");
        // The session is placed in state before MainWindow is built over that state; every request
        // it records lands in session.log, which sessionRequests reads back.
        state.session = std::make_unique<platform::DryRunSession>(temp.path() / "session.log");
        form = std::make_unique<MainWindow>(state);
        form->load(callouts);
        form->show();
    }
    template <class T = QWidget>
    T* control(const char* name) const
    {
        // Finds a control by object name below the main window through the support helper; T
        // defaults to QWidget for callers that need only visibility or a child search.
        return testing_support::namedControl<T>(*form, name);
    }
    void click(const char* name) const { control<QAbstractButton>(name)->click(); }
    // The schedule's timer and logic, as the program's start-up makes them.
    ScheduleController& loadSchedule(std::time_t start)
    {
        // now is set before the controller exists, so its clock reads start during load rather
        // than 0.
        now = start;
        // The clock lambda captures this and returns now at each call, so later changes made by
        // tickAt reach the controller; the pointer is kept raw and is never deleted here.
        schedule = new ScheduleController(*form, state, {[this] { return now; }, englishWeekday});
        // After load Timer4 runs with a 50000 ms interval, as the next-minute test checks; 50 s is
        // shorter than a minute, so two ticks in a row can never step over a whole minute.
        schedule->load();
        return *schedule;
    }
    void tickAt(std::time_t when)
    {
        // The clock moves before the timeout, so the handler reads the new time; tickAt(at(14, 9,
        // 1, 40)) lets it see 09:01:40.
        now = when;
        // Emitting timeout through the meta-object runs the handler at once instead of waiting 50
        // s; the timer's own countdown is left as it was.
        QMetaObject::invokeMethod(control<QTimer>("Timer4"), "timeout");
    }
    std::string sessionRequests() const
    {
        // A missing log leaves the stream failed and the iterator range empty, so a session that
        // recorded nothing reads as an empty string.
        std::ifstream in(temp.path() / "session.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Declared first so it is destroyed last, after every member that uses paths inside it.
    TempFolder temp;
    DriveC drive;
    ScopedEnvironment vendor;
    ScopedEnvironment proc;
    TempRegistry registry;
    DeliveredAppFolder app;
    // Declared before form, so the window built over it is destroyed before it.
    startup::ScannerState state;
    startup::StartupCallouts callouts;
    std::unique_ptr<MainWindow> form;
    // Null until loadSchedule; only tests that call loadSchedule may use it.
    ScheduleController* schedule = nullptr;
    // The time the schedule clock returns; loadSchedule and tickAt are its only writers.
    std::time_t now = 0;
};

}  // namespace

class ScheduleWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Taking the shown messages drains whatever an earlier test left, so each test counts only its
    // own message boxes.
    void init() { controls::MessageBoxHook::takeShown(); }

    // One row per control expected on the schedule page; shown is false for the Once, Weekly and
    // Monthly radios, which exist but stay hidden, and the combo captions are empty because combo
    // text is never compared.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shown");
        struct Row {
            const char* name;
            const char* className;
            const char* caption;
            bool shown;
        };
        for (Row row : std::initializer_list<Row>{
                 {"Label38", "QLabel", "Schedule Settings", true},
                 {"Label39", "QLabel", "Schedule Settings", true},
                 {"Label41", "QLabel",
                  "Create schedule for automatic scanning. Your computer will run the scheduled program "
                  "automatically at specified date and time.",
                  true},
                 {"Label42", "QLabel", "Start Time", true},
                 {"Label43", "QLabel", "Hour", true},
                 {"Label44", "QLabel", "Minute", true},
                 {"Label46", "QLabel", "Every Week", true},
                 {"Label40", "QLabel", "Scan Mode", true},
                 {"Combo2", "QComboBox", "", true},
                 {"Combo3", "QComboBox", "", true},
                 {"Check5", "QCheckBox", "Mon", true},
                 {"Check6", "QCheckBox", "Tue", true},
                 {"Check7", "QCheckBox", "Wed", true},
                 {"Check8", "QCheckBox", "Thu", true},
                 {"Check9", "QCheckBox", "Fri", true},
                 {"Check10", "QCheckBox", "Sat", true},
                 {"Check11", "QCheckBox", "Sun", true},
                 {"Check12", "QCheckBox", "All", true},
                 {"Check13", "QCheckBox", "Shutdown PC automatically after scan", true},
                 {"chkRunMissed", "QCheckBox", "Run a missed scheduled scan when the scanner starts", true},
                 {"Option5", "QRadioButton", "Quick Scan", true},
                 {"Option6", "QRadioButton", "Smart Scan", true},
                 {"Option2", "QRadioButton", "Once", false},
                 {"Option3", "QRadioButton", "Weekly", false},
                 {"Option4", "QRadioButton", "Monthly", false},
                 {"chameleonButton5", "controls::ChameleonButton", "Save", true},
                 {"chameleonButton6", "controls::ChameleonButton", "Cancel", true},
             })
            QTest::newRow(row.name) << row.name << row.className << row.caption << row.shown;
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, caption);
        QFETCH(bool, shown);
        Window w;
        // chameleonButton4 opens the schedule page; isVisible is true only when every ancestor is
        // shown, so the visibility column needs the page open first.
        w.click("chameleonButton4");
        // findChild searches Frame9's whole subtree by default, so controls nested in inner frames
        // are found too.
        auto* control = w.control("Frame9")->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(QString(control->metaObject()->className()), className);
        // Only buttons and labels have their caption compared; combo boxes fall through both
        // casts.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), caption);
        else if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), caption);
        QCOMPARE(control->isVisible(), shown);
        // Buttons and combo boxes must carry a non-empty accessible name.
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control))
            QVERIFY(!QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).isEmpty());
    }

    // Hours run from 0 to 23 and minutes from 1 to 59, so the expected minute index is the minute
    // minus one: "45" is at 44 and "59" at 58. Text with no matching item, such as "0", "60" or
    // "07", leaves the index at -1, as does an empty store.
    void openingThePageShowsTheStore_data()
    {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<int>("hourIndex");
        QTest::addColumn<int>("minuteIndex");
        QTest::newRow("in the lists") << "7"
                                      << "45" << 7 << 44;
        QTest::newRow("first and last") << "0"
                                        << "59" << 0 << 58;
        QTest::newRow("minute 0 is not offered") << "23"
                                                 << "0" << 23 << -1;
        QTest::newRow("out of range") << "24"
                                      << "60" << -1 << -1;
        QTest::newRow("leading zero") << "07"
                                      << "05" << -1 << -1;
        QTest::newRow("nothing stored") << ""
                                        << "" << -1 << -1;
    }

    void openingThePageShowsTheStore()
    {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(int, hourIndex);
        QFETCH(int, minuteIndex);
        Window w;
        using S = shell::Setting;
        // The store is written before the page opens, so opening must read these values:
        // ScanPeriod "2" checks Option3, EveryTuesday checks Check6, Shutdown Check13, ScanMode
        // "2" Option6 and RunMissedScan chkRunMissed, while EveryDay "0" leaves Check12 clear.
        for (auto [setting, text] :
             std::initializer_list<std::pair<S, std::string>>{{S::StartHour, hour.toStdString()},
                                                              {S::StartMinute, minute.toStdString()},
                                                              {S::ScanPeriod, "2"},
                                                              {S::EveryTuesday, "1"},
                                                              {S::EveryDay, "0"},
                                                              {S::Shutdown, "1"},
                                                              {S::ScanMode, "2"},
                                                              {S::RunMissedScan, "1"}})
            QVERIFY(shell::writeSetting(setting, text));
        w.click("chameleonButton4");
        // Opening the schedule page hides the main page Frame4.
        QVERIFY(w.control("Frame9")->isVisible());
        QVERIFY(!w.control("Frame4")->isVisible());

        auto* hours = w.control<QComboBox>("Combo2");
        auto* minutes = w.control<QComboBox>("Combo3");
        QCOMPARE(hours->count(), 24);
        QCOMPARE(hours->itemText(0), QString("0"));
        QCOMPARE(hours->itemText(23), QString("23"));
        QCOMPARE(minutes->count(), 59);
        QCOMPARE(minutes->itemText(0), QString("1"));
        QCOMPARE(minutes->itemText(58), QString("59"));
        QCOMPARE(hours->currentIndex(), hourIndex);
        QCOMPARE(minutes->currentIndex(), minuteIndex);

        // The period radio holds the stored choice even though it is never shown.
        QVERIFY(w.control<QRadioButton>("Option3")->isChecked());
        QVERIFY(!w.control<QRadioButton>("Option3")->isVisible());
        QVERIFY(w.control<QRadioButton>("Option6")->isChecked());
        QVERIFY(!w.control<QRadioButton>("Option5")->isChecked());
        for (const char* box : {"Check6", "Check13", "chkRunMissed"})
            QVERIFY2(w.control<QCheckBox>(box)->isChecked(), box);
        for (const char* box : {"Check5", "Check7", "Check8", "Check9", "Check10", "Check11", "Check12"})
            QVERIFY2(!w.control<QCheckBox>(box)->isChecked(), box);
    }

    void saveStoresTheChoicesAndReloadsTheSchedule()
    {
        Window w;
        // The schedule is loaded first so the final checks can show that saving reloads it.
        ScheduleController& schedule = w.loadSchedule(at(14, 9, 0));
        w.click("chameleonButton4");
        w.control<QComboBox>("Combo2")->setCurrentText("12");
        w.control<QComboBox>("Combo3")->setCurrentText("30");
        for (const char* box : {"Check7", "Check13", "chkRunMissed"})
            w.control<QCheckBox>(box)->setChecked(true);
        w.click("Option6");
        w.click("chameleonButton5");

        // Saving keeps the schedule page open and, on success, shows no message.
        QVERIFY(w.control("Frame9")->isVisible());
        QVERIFY(controls::MessageBoxHook::takeShown().empty());
        using S = shell::Setting;
        // Each choice is read back from the store: Check7 stores Wednesday and Option6 stores
        // ScanMode "2"; with no period radio chosen ScanPeriod is saved empty.
        for (auto [setting, text] : std::initializer_list<std::pair<S, const char*>>{{S::StartHour, "12"},
                                                                                     {S::StartMinute, "30"},
                                                                                     {S::ScanPeriod, ""},
                                                                                     {S::EveryMonday, "0"},
                                                                                     {S::EveryWednesday, "1"},
                                                                                     {S::EveryDay, "0"},
                                                                                     {S::Shutdown, "1"},
                                                                                     {S::ScanMode, "2"},
                                                                                     {S::RunMissedScan, "1"}})
            QCOMPARE(QString::fromStdString(shell::readSetting(setting)), QString(text));
        // The controller's scheduler already holds the saved hour and mode, so a save reaches the
        // running schedule without a restart.
        QCOMPARE(schedule.scheduler().schedule().startHour, std::string("12"));
        QCOMPARE(schedule.scheduler().schedule().scanMode, 2LL);
    }

    void savingWithNeitherScanModeStoresNone()
    {
        Window w;
        // An empty ScanMode leaves both mode radios clear when the page opens.
        QVERIFY(shell::writeSetting(shell::Setting::ScanMode, ""));
        w.click("chameleonButton4");
        QVERIFY(!w.control<QRadioButton>("Option5")->isChecked());
        QVERIFY(!w.control<QRadioButton>("Option6")->isChecked());
        w.control<QCheckBox>("Check13")->setChecked(true);
        w.click("chameleonButton5");
        // With no mode radio checked an empty mode is stored, while the other choices, such as
        // Shutdown, are still saved.
        QCOMPARE(shell::readSetting(shell::Setting::ScanMode), std::string());
        QCOMPARE(shell::readSetting(shell::Setting::Shutdown), std::string("1"));
    }

    void aSaveTheStoreRefusesIsReported()
    {
        Window w;
        w.click("chameleonButton4");
        // The save below is expected to be refused after this reopen: exactly one message that
        // begins "The setting was not saved: " and names starthour.
        w.registry.reopen("HKLM");
        w.click("chameleonButton5");
        const auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QVERIFY2(shown[0].text.startsWith("The setting was not saved: ") && shown[0].text.contains("starthour"),
                 qPrintable(shown[0].text));
    }

    void cancelShowsTheMainPageWithoutSaving()
    {
        Window w;
        // EveryDay starts at "0", so a change that reached the store would read back as something
        // else.
        QVERIFY(shell::writeSetting(shell::Setting::EveryDay, "0"));
        w.click("chameleonButton4");
        w.control<QCheckBox>("Check12")->setChecked(true);
        // chameleonButton6 drops the ticked Check12 and brings back the main page Frame4.
        w.click("chameleonButton6");
        QVERIFY(w.control("Frame4")->isVisible());
        QVERIFY(!w.control("Frame9")->isVisible());
        QCOMPARE(shell::readSetting(shell::Setting::EveryDay), std::string("0"));
    }

    void aScheduleSavedForTheNextMinuteStartsTheScanByItself()
    {
        Window w;
        // Loaded at 09:00:30 with Timer4 running; the page is then set to 09:01 on every day,
        // shutdown after scan and a quick scan.
        w.loadSchedule(at(14, 9, 0, 30));
        auto* timer = w.control<QTimer>("Timer4");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 50000);
        w.click("chameleonButton4");
        w.control<QComboBox>("Combo2")->setCurrentText("9");
        w.control<QComboBox>("Combo3")->setCurrentText("1");
        w.control<QCheckBox>("Check12")->setChecked(true);
        w.control<QCheckBox>("Check13")->setChecked(true);
        w.click("Option5");
        w.click("chameleonButton5");

        // At 09:00:50 the saved minute 09:01 has not come, so nothing starts and the schedule page
        // stays shown.
        w.tickAt(at(14, 9, 0, 50));
        QVERIFY(w.control("Frame9")->isVisible());
        // At 09:01:40 the minute has come; the scan finishes within this tick, since every check
        // below follows without waiting.
        w.tickAt(at(14, 9, 1, 40));
        // The quick scan ran to its end, offline without the message a scan
        // started by hand shows, and the computer was to be shut down.
        QVERIFY(w.control("Frame1")->isVisible());
        QCOMPARE(w.control<QLabel>("Label2")->text(), QString("Scan completed."));
        QVERIFY(controls::MessageBoxHook::takeShown().empty());
        // The dry-run session records the shutdown request as one line instead of acting on it.
        QCOMPARE(w.sessionRequests(), std::string("shutdown\n"));
        // Both scheduled-run flags are cleared once the scan ends, the timer is stopped, and the
        // tick time is stored as the last scheduled scan.
        QCOMPARE(w.state.scheduledRun, 0);
        QVERIFY(!w.form->scans().modes().scheduledRun);
        QVERIFY(!timer->isActive());
        QCOMPARE(shell::readSettingNumber(shell::Setting::LastScheduledScan), static_cast<long long>(at(14, 9, 1, 40)));
    }

    void aMissedScanRunsAtTheFirstTickWithoutShutdown()
    {
        Window w;
        using S = shell::Setting;
        // Saved on the 14th at 09:00 for 12:30 every day, so the 12:30 run of the 14th passes
        // before the scanner is loaded again.
        for (auto [setting, text] :
             std::initializer_list<std::pair<S, std::string>>{{S::StartHour, "12"},
                                                              {S::StartMinute, "30"},
                                                              {S::EveryDay, "1"},
                                                              {S::Shutdown, "1"},
                                                              {S::ScanMode, "1"},
                                                              {S::RunMissedScan, "1"},
                                                              {S::ScheduleSaved, std::to_string(at(14, 9, 0))}})
            QVERIFY(shell::writeSetting(setting, text));
        // Loaded on the 15th at 08:00, before that day's 12:30.
        w.loadSchedule(at(15, 8, 0));
        // With RunMissedScan "1" the first tick runs the missed scan although its time has not
        // come again.
        w.tickAt(at(15, 8, 0, 50));
        QCOMPARE(w.control<QLabel>("Label2")->text(), QString("Scan completed."));
        // Shutdown is stored as "1", yet a missed run sends no session request.
        QCOMPARE(w.sessionRequests(), std::string());
        // Unlike the on-time run, the timer keeps running after a missed run.
        QVERIFY(w.control<QTimer>("Timer4")->isActive());
        QVERIFY(controls::MessageBoxHook::takeShown().empty());
    }
};

// Supplies the test program's main for this class; the .moc include builds the meta-object code
// that Q_OBJECT needs for a class declared in a .cpp file.
NORVANE_WINDOW_TEST_MAIN(ScheduleWindowTest)
#include "schedule_window_test.moc"
