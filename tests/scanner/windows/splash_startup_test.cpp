// The start-up on real windows: the splash Form8, the main window after it,
// the silent start, the start into the notification area and the message
// of a start without lists.

#include "controls/message_box.h"
#include "scanner/shell/settings.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/notification_area.h"
#include "scanner/windows/splash_startup.h"
#include "scanner/windows/splash_window.h"
#include "support/delivered_app_folder.h"
#include "support/temp_registry.h"
#include "support/window_test_main.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTimer>

using testing_support::DeliveredAppFolder;
using testing_support::TempRegistry;

namespace {

// Notes every window named Form8 that is shown.
class ShowWatcher : public QObject {
public:
    // Installing on the application sends every object's events through eventFilter; the
    // destructor removes it so no filter outlives the watcher.
    ShowWatcher() { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    int splashShown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each Show event of an object named Form8 counts once.
        if (event->type() == QEvent::Show && watched->objectName() == "Form8")
            ++splashShown;
        // Returning false lets the event go on to its target, so watching never changes what is
        // shown.
        return false;
    }
};

// A start-up over its own registry store and application folder.
struct Start {
    // Members are built in order, so registry, app folder, state and callouts all exist before
    // start is built over state and callouts.
    TempRegistry registry;
    DeliveredAppFolder app;
    startup::ScannerState state;
    startup::StartupCallouts callouts;
    SplashStartup start{state, callouts};
};

}  // namespace

class SplashStartupTest : public QObject {
    Q_OBJECT

private slots:
    // Drains messages left by an earlier test so each test counts only its own.
    void init() { controls::MessageBoxHook::takeShown(); }

    void splashShowsItsControls()
    {
        TempRegistry registry;
        DeliveredAppFolder app;
        SplashWindow splash;
        QCOMPARE(splash.windowTitle(), QString("Please Wait"));
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        // The end year is set before the label is read; the label must then contain "-2031".
        splash.setCopyrightEndYear(2031);
        QVERIFY(splash.findChild<QLabel*>("label3")->text().contains("-2031"));
        splash.showCentred();
        auto* progress = splash.findChild<QProgressBar*>("pb1");
        auto* timer = splash.findChild<QTimer*>("Timer1");
        QVERIFY(progress && timer);
        QCOMPARE(timer->interval(), 50);
        // One timeout moves the bar above zero while leaving at least 90 steps to its maximum.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QVERIFY(progress->value() > 0);
        QVERIFY(progress->maximum() >= progress->value() + 90);
        // Every child control, not only the named ones, must carry a non-empty accessible name.
        for (QWidget* control : splash.findChildren<QWidget*>()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
    }

    void startShowsTheMainWindowAndDropsTheSplash()
    {
        ShowWatcher watcher;
        Start f;
        SplashStartup& start = f.start;
        // run(false) shows the splash exactly once, drops it, and shows the main window; over an
        // empty store the main page reads "First Time Scan".
        QCOMPARE(start.run(false), startup::StartResult::Running);
        QCOMPARE(watcher.splashShown, 1);
        QVERIFY(start.splash() == nullptr);
        QVERIFY(start.mainWindow()->isVisible());
        QCOMPARE(start.mainWindow()->findChild<QLabel*>("Label17")->text(), QString("First Time Scan"));
    }

    void silentStartNeverShowsTheSplash()
    {
        ShowWatcher watcher;
        Start f;
        SplashStartup& start = f.start;
        // run(true) reaches the same running state without ever showing Form8.
        QCOMPARE(start.run(true), startup::StartResult::Running);
        QCOMPARE(watcher.splashShown, 0);
        QVERIFY(start.mainWindow()->isVisible());
    }

    void startWithTheSessionNeverShowsTheWindowWhereATrayExists_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("notification area") << true;
        QTest::newRow("no notification area") << false;
    }

    void startWithTheSessionNeverShowsTheWindowWhereATrayExists()
    {
        QFETCH(bool, tray);
        // The fake decides whether a notification area exists for the life of this test.
        NotificationArea::FakeForTests fake(tray);
        Start f;
        SplashStartup& start = f.start;
        // Written before run, so the start-up reads it as a start with the session.
        QVERIFY(shell::writeSetting(shell::Setting::StartWithWindows, "1"));
        QCOMPARE(start.run(false), startup::StartResult::Running);
        MainWindow* window = start.mainWindow();
        auto* icon = window->findChild<QSystemTrayIcon*>("TrayArea1");
        if (tray) {
            QVERIFY(!window->isVisible());
            QVERIFY(icon->isVisible());
        } else {
            // Without a notification area the window starts minimised, reachable from the task bar.
            QVERIFY(window->isMinimized());
            QVERIFY(window->isVisible());
            QVERIFY(!icon->isVisible());
        }
    }

    void missingListsShowTheMessageAndStop()
    {
        Start f;
        SplashStartup& start = f.start;
        // Removing data2.sig makes the lists unusable, so run stops before any main window is
        // built and shows one critical message.
        f.app.remove("data2.sig");
        QCOMPARE(start.run(false), startup::StartResult::ListsUnusable);
        QVERIFY(start.mainWindow() == nullptr);
        auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].icon, QMessageBox::Critical);
        QCOMPARE(shown[0].title, QString("Norvane Anti Malware Scanner"));
        QCOMPARE(shown[0].text,
                 QString("Norvane Anti Malware could not load its virus database.\n"
                         "Please try running Norvane Anti Malware From Program Files"));
    }
};

// Supplies the test program's main for this class; the .moc include builds the meta-object code
// Q_OBJECT needs here.
NORVANE_WINDOW_TEST_MAIN(SplashStartupTest)
#include "splash_startup_test.moc"
