// The main window Form6 driven as a person would: its controls by design
// name, page switching, the information panel, the tray menu, LiveUpdate,
// the settings page against a private registry store, the language flags
// and the accessible names.

#include "controls/message_box.h"
#include "controls/window_placement.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_store.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/notification_area.h"
#include "support/delivered_app_folder.h"
#include "support/registry_keys.h"
#include "support/temp_registry.h"
#include "support/window_test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSystemTrayIcon>

#include <filesystem>
#include <fstream>
#include <memory>

using testing_support::DeliveredAppFolder;
using testing_support::keyExists;
using testing_support::TempRegistry;

namespace {

// Checking Check4 creates this HKLM key with a "\\command" subkey. Unchecking it removes the whole
// key, which is why the tests look for the subkey after one click and for the key itself after the
// second.
constexpr std::string_view kVerbKey = "SOFTWARE\\Classes\\Directory\\shell\\Scan with Norvane Anti Malware";
// Each page frame the window switches between. visiblePage and the per-page loops dereference
// page(name) unchecked, so every name here must exist as a child of the window.
const QStringList kPages{"Frame1", "Frame2", "Frame4", "Frame5", "Frame7", "Frame8", "Frame9", "Frame12", "Frame13"};

// A loaded main window over its own registry store and application folder.
struct Fixture {
    // registry, app, state and callouts are built before this body, in declaration order, so the
    // window is made over the private store and folder. load runs before show, so the first frame
    // shown is already filled in.
    Fixture()
    {
        window = std::make_unique<MainWindow>(state);
        window->load(callouts);
        window->show();
    }

    // Returns null when no child has that name.
    QWidget* page(const QString& name) const { return window->findChild<QWidget*>(name); }
    // QVERIFY2 in this helper records the failure and returns from click only, so the calling test
    // goes on and fails at its next check.
    void click(const char* name) const
    {
        auto* control = window->findChild<QAbstractButton*>(name);
        QVERIFY2(control, name);
        // Near the left edge: a radio button or box takes clicks on its mark and text only.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(8, control->height() / 2));
    }
    QString text(const char* name) const
    {
        auto* label = window->findChild<QLabel*>(name);
        // A missing label yields "<missing NAME>", so a comparison fails and shows the name
        // instead of crashing on a null pointer.
        return label ? label->text() : QString("<missing %1>").arg(name);
    }
    // The only visible page, or "" when there is not exactly one.
    QString visiblePage() const
    {
        QStringList visible;
        for (const QString& name : kPages) {
            if (page(name)->isVisible())
                visible << name;
        }
        // With none visible the join gives ""; with two visible it gives e.g. "Frame4,Frame7", so
        // a failed comparison shows which pages are showing.
        return visible.size() == 1 ? visible.front() : visible.join(',');
    }
    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }

    TempRegistry registry;
    DeliveredAppFolder app;
    startup::ScannerState state;
    startup::StartupCallouts callouts;
    // Declared last, so the window is destroyed before the state, callouts, folder and store it
    // was built over.
    std::unique_ptr<MainWindow> window;
};

}  // namespace

// Each test slot builds its own Fixture, so no window, store or folder carries over from one test
// to the next.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and discards any message boxes recorded so far, so the tests that
    // count shown boxes start from none.
    void init() { controls::MessageBoxHook::takeShown(); }

    // One row per design name, giving the exact class and the caption. An empty caption is used
    // for controls whose text isn't checked or is expected empty.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        struct Row {
            const char* name;
            const char* className;
            const char* caption;
        };
        for (Row row : std::initializer_list<Row>{
                 {"FreeLink8", "controls::FreeLink", "Main Page"},
                 {"FreeLink7", "controls::FreeLink", "Settings"},
                 {"FreeLink13", "controls::FreeLink", "Quarantine"},
                 {"FreeLink14", "controls::FreeLink", "Recent scan"},
                 {"FreeLink9", "controls::FreeLink", "Live Update"},
                 {"FreeLink11", "controls::FreeLink", "Exit"},
                 {"chameleonButton4", "controls::ChameleonButton", "Schedule Scan"},
                 {"FreeLink1", "controls::FreeLink", "Read our privacy"},
                 {"FreeLink4", "controls::FreeLink", "Quick Scan"},
                 {"FreeLink5", "controls::FreeLink", "Smart Scan"},
                 {"FreeLink6", "controls::FreeLink", "Custom Scan"},
                 {"FreeLink15", "controls::FreeLink", "Check update Now"},
                 {"Label600", "controls::FreeLink", "Help"},
                 {"Label12", "QLabel", "Last Scan :"},
                 {"Label31", "QLabel", "Last Update:"},
                 {"Label14", "QLabel", "  Scans Memory Area Only (Fast scan)"},
                 {"Label15", "QLabel", "  Scans Memory, windows and programs (slightly slow)"},
                 {"Label16", "QLabel", "  Select Folder Or Drive To Scan (Slow)"},
                 {"Label24", "QLabel", "Settings"},
                 {"Label23", "QLabel", "Language : "},
                 {"Label25", "QLabel", "Original English texts"},
                 {"Label26", "QLabel", "What to do when threat found:"},
                 {"Check2", "QCheckBox", "Start Norvane Anti Malware Scanner  on system startup"},
                 {"Check3", "QCheckBox", "Always check for virus database updates."},
                 {"Check4", "QCheckBox", "Add scan option to windows right click context menu"},
                 {"Option1_0", "QRadioButton", "Delete the threat file immediately."},
                 {"Option1_1", "QRadioButton", "Quarantine threat file."},
                 {"Option1_2", "QRadioButton", "Leave threat file."},
                 {"Combo1", "QComboBox", ""},
                 {"pbar1", "controls::XpProgressBar", ""},
                 {"Label49", "QLabel", "Copyright:"},
                 {"Label52", "QLabel", "E-mail:"},
                 {"Label53", "QLabel", "Web-Site:"},
                 {"Picture4", "QFrame", ""},
                 {"Image18", "controls::FreeLink", ""},
                 {"Image9", "controls::FreeLink", ""},
                 {"Image10", "controls::FreeLink", ""},
                 {"Image17", "controls::FreeLink", ""},
                 {"FreeLink10", "controls::FreeLink", "About"},
                 {"Label3_4", "controls::FreeLink", "Italian"},
                 {"Image21_9", "controls::FreeLink", ""},
                 {"Frame1", "page::ScanPage", ""},
                 {"Frame2", "page::ResultsPage", "Scan Results"},
                 {"Frame4", "page::MainPage", ""},
                 {"Frame5", "page::QuarantinePage", ""},
                 {"Frame7", "page::SettingsPage", ""},
                 {"Frame8", "page::HistoryPage", ""},
                 {"Frame9", "page::SchedulePage", ""},
                 {"Frame12", "page::AboutPage", ""},
                 {"Frame13", "page::FolderPage", ""},
             })
            QTest::newRow(row.name) << row.name << row.className << row.caption;
    }

    // The class name comes from metaObject, so a subclass of the expected class fails. The caption
    // column is compared only for buttons, labels and group boxes; for any other kind of control
    // it is not checked.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, caption);
        Fixture f;
        QWidget* control = f.window->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(QString(control->metaObject()->className()), className);
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), caption);
        else if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), caption);
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            QCOMPARE(group->title(), caption);
    }

    void windowHasItsCaptionAndSize()
    {
        Fixture f;
        QCOMPARE(f.window->objectName(), QString("Form6"));
        QCOMPARE(f.window->windowTitle(), QString("Norvane Anti MAlware Scanner"));
        // 11355 / 15 = 757 and 7350 / 15 = 490, the same 757 by 490 that the placement rows pass
        // to placeWindow.
        QCOMPARE(f.window->size(), QSize(11355 / 15, 7350 / 15));
        // Shaped from the background picture: the rounded corners are cut away.
        QVERIFY(!f.window->mask().isEmpty());
        // The corner (0, 0) lies outside the shape and an inner point such as (300, 200) inside
        // it, so the mask is a real outline and not the full rectangle.
        QVERIFY(!f.window->mask().contains(QPoint(0, 0)));
        QVERIFY(f.window->mask().contains(QPoint(300, 200)));
    }

    // Screens by their device pixels and the desktop's scale, available
    // areas as the screen reports them in logical pixels.
    void placementKeepsTheWindowOnTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("scrolls");
        // 757 by 490 fits: centred, 6 pixels above the middle.
        QTest::newRow("1920x1080 at 1") << QRect(0, 0, 1920, 1040) << 1.0 << QRect(581, 269, 757, 490) << false;
        // At scale 2 the area is 960 by 540: x = (960 − 757) / 2 = 101, y = (540 − 490) / 2 − 6 =
        // 19.
        QTest::newRow("1920x1080 at 2") << QRect(0, 0, 960, 540) << 2.0 << QRect(101, 19, 757, 490) << false;
        // Offsets are from the area's own corner: x = 1920 + (1280 − 757) / 2 = 2181, y = 32 +
        // (992 − 490) / 2 − 6 = 277.
        QTest::newRow("second screen with a panel on top")
            << QRect(1920, 32, 1280, 992) << 1.0 << QRect(2181, 277, 757, 490) << false;
        // Too high by less than the raise: it sits at the top.
        QTest::newRow("just high enough") << QRect(0, 0, 800, 494) << 1.0 << QRect(21, 0, 757, 490) << false;
        // Too small at the desktop's scale: the window takes the area and
        // scrolls, grown by a scroll bar of 16 pixels where there is room.
        QTest::newRow("1280x1024 at 2") << QRect(0, 0, 640, 512) << 2.0 << QRect(0, 0, 640, 506) << true;
        // The height 490 doesn't fit into 480, so the window takes the area's height and widens by
        // the 16-pixel scroll bar: 757 + 16 = 773, centred at (819 − 773) / 2 = 23.
        QTest::newRow("1024x600 at 1.25") << QRect(0, 0, 819, 480) << 1.25 << QRect(23, 0, 773, 480) << true;
        QTest::newRow("1366x768 at 1.5, rounded up") << QRect(0, 0, 911, 470) << 1.5 << QRect(68, 0, 773, 470) << true;
        // Neither side fits and there is no spare room, so the window takes the whole available
        // area, including its left offset of 48.
        QTest::newRow("800x400 panel at the left") << QRect(48, 0, 752, 400) << 1.0 << QRect(48, 0, 752, 400) << true;
        // The width 757 doesn't fit into 700. The height grown by the scroll bar would be 506,
        // more than the 495 available, so it stops at 495.
        QTest::newRow("room for part of a scroll bar") << QRect(0, 0, 700, 495) << 1.0 << QRect(0, 0, 700, 495) << true;
    }
    // For the first row: x = (1920 − 757) / 2 = 581 and y = (1040 − 490) / 2 − 6 = 269. In the
    // "just high enough" row, (494 − 490) / 2 − 6 is negative, so y is held at 0.
    void placementKeepsTheWindowOnTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(qreal, scale);
        QFETCH(QRect, geometry);
        QFETCH(bool, scrolls);
        // Arguments: the available area in logical pixels, the desktop scale, the window's design
        // size, the upward raise of 6 and the scroll bar width of 16.
        const controls::Placement placement = controls::placeWindow(available, scale, QSize(757, 490), 6, 16);
        QCOMPARE(placement.geometry, geometry);
        QCOMPARE(placement.scrolls, scrolls);
        // Whatever the row, the placed window must lie wholly inside the available area.
        QVERIFY(available.contains(placement.geometry));
    }

    // Same screen as the "1280x1024 at 2" placement row, but through the real window. It checks
    // that a window too big for the screen can still be scrolled to every corner control.
    void onAScreenTooSmallEveryControlCanBeScrolledTo()
    {
        Fixture f;
        // 1280 by 1024 at twice the size.
        f.window->placeOn(QRect(0, 0, 640, 512), 2.0);
        QCOMPARE(f.window->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(f.window->width(), 640);
        QVERIFY(f.window->height() > 490 && f.window->height() <= 512);
        auto* area = f.window->findChild<QScrollArea*>("scrollContent");
        QVERIFY(area);
        QCOMPARE(area->geometry(), f.window->rect());
        // An empty mask means the window is not shaped while its content scrolls.
        QVERIFY(f.window->mask().isEmpty());
        for (const char* name : {"Image9", "Image10", "FreeLink11", "FreeLink10"}) {
            auto* control = f.window->findChild<QWidget*>(name);
            // Zero margins scroll just far enough to show the control. The rectangle mapped into
            // window coordinates must then lie inside the window, not off the scrolled edge.
            area->ensureWidgetVisible(control, 0, 0);
            const QRect shown(control->mapTo(f.window.get(), QPoint(0, 0)), control->size());
            QVERIFY2(f.window->rect().contains(shown), name);
        }
        // The pages still change in place, and the close picture still ends the program.
        f.click("FreeLink13");
        QCOMPARE(f.visiblePage(), QString("Frame5"));
        // The spy must exist before the click, since it counts only signals emitted after it is
        // created.
        QSignalSpy exit(f.window.get(), &MainWindow::exitRequested);
        f.click("Image9");
        QCOMPARE(exit.count(), 1);
    }

    // On a fresh window only Frame4 shows.
    void startsOnTheMainPage()
    {
        Fixture f;
        QCOMPARE(f.visiblePage(), QString("Frame4"));
    }

    void eachPageHidesEveryOther_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::newRow("Settings") << "FreeLink7"
                                  << "Frame7";
        QTest::newRow("Quarantine") << "FreeLink13"
                                    << "Frame5";
        QTest::newRow("Recent scan") << "FreeLink14"
                                     << "Frame8";
        QTest::newRow("Schedule Scan") << "chameleonButton4"
                                       << "Frame9";
        QTest::newRow("About") << "FreeLink10"
                               << "Frame12";
        QTest::newRow("Main Page") << "FreeLink8"
                                   << "Frame4";
    }

    // The Settings row clicks FreeLink7 twice, so it also checks that clicking the current page's
    // button keeps that page.
    void eachPageHidesEveryOther()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        Fixture f;
        f.click("FreeLink7");  // start from another page than the one under test
        f.click(button.toLatin1().constData());
        QCOMPARE(f.visiblePage(), page);
        // Every page opens at the main page's position, not only the main page itself.
        QCOMPARE(f.page(page)->pos(), f.page("Frame4")->pos());
    }

    // Each page except Frame4 is first moved to (0, 0), so the check sees showPage move it to
    // (180, 76). Frame4 keeps its own place there.
    void showPageMovesAnyPageToTheMainPagesPlace()
    {
        Fixture f;
        for (const QString& name : kPages) {
            if (name != "Frame4")
                f.page(name)->move(0, 0);
            f.window->showPage(f.page(name));
            QCOMPARE(f.visiblePage(), name);
            QCOMPARE(f.page(name)->pos(), QPoint(180, 76));
        }
    }

    // "Threat Found  0" has two spaces. Label30 shows "-" after loading, but a refresh reads the
    // blank stored value and shows "".
    void informationPanelOnAFreshStore()
    {
        Fixture f;
        QCOMPARE(f.text("Label17"), QString("First Time Scan"));
        QCOMPARE(f.text("Label30"), QString("-"));
        QCOMPARE(f.text("Label20"), QString("Threat Found  0"));
        QCOMPARE(f.text("Label21"), QString("Version : 1.0.0"));
        QVERIFY(f.text("Label22").startsWith("Virus database version : "));
        // A refresh shows "last update" as stored, even when blank.
        f.window->updateinformation();
        QCOMPARE(f.text("Label30"), QString(""));
    }

    // Stored strings appear as written. Only the threat count gets a "Threat Found  " prefix, and
    // the values show only after updateinformation is called.
    void informationPanelShowsTheStore()
    {
        Fixture f;
        QVERIFY(shell::writeSetting(shell::Setting::LastScan, "12/12/2026 09:30:00"));
        QVERIFY(shell::writeSetting(shell::Setting::Threats, "3"));
        QVERIFY(shell::writeSetting(shell::Setting::LastUpdate, "11-12-2026"));
        f.window->updateinformation();
        QCOMPARE(f.text("Label17"), QString("12/12/2026 09:30:00"));
        QCOMPARE(f.text("Label20"), QString("Threat Found  3"));
        QCOMPARE(f.text("Label30"), QString("11-12-2026"));
    }

    // The menu's captions are read in order, with separators written as "-". a2 and a7 are
    // separators, and so is openSeparator. The help menu w_h holds exactly two actions.
    void trayIconAndItsMenu()
    {
        Fixture f;
        auto* tray = f.window->findChild<QSystemTrayIcon*>("TrayArea1");
        QVERIFY(tray);
        QCOMPARE(tray->toolTip(), QString("Norvane Anti Malware Scanner"));
        auto* az = f.window->findChild<QMenu*>("az");
        QVERIFY(az);
        QCOMPARE(tray->contextMenu(), az);
        QStringList names;
        QStringList captions;
        for (QAction* item : az->actions()) {
            names << item->objectName();
            captions << (item->isSeparator() ? "-" : item->text());
        }
        QCOMPARE(names, QStringList({"openWindow", "openSeparator", "a1", "a8", "a2", "a16", "a15", "a7", "a5", "a6"}));
        QCOMPARE(captions,
                 QStringList({"Open Norvane Anti Malware", "-", "Run Live update", "Quick Scan Now", "-",
                              "View Recent History", "Disable Auto Protect", "-", "About Norvane Anti Malware Scanner",
                              "Exit"}));
        auto* help = f.window->findChild<QMenu*>("w_h");
        QVERIFY(help);
        QCOMPARE(help->actions().size(), 2);
        QCOMPARE(f.action("w1")->text(), QString("Run Live update"));  // key 180 names both items
        QCOMPARE(f.action("w2")->text(), QString("About Norvane Anti Malware Scanner"));
    }

    // A host of the notification area reports a left click as Trigger and
    // never a double click: either shows the window, as the icon's "Open"
    // item does; the right button (Context) only opens the menu.
    void theIconBringsTheWindowBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("shown");
        QTest::newRow("left click") << "Trigger" << true;
        QTest::newRow("double click") << "DoubleClick" << true;
        QTest::newRow("middle click") << "MiddleClick" << false;
        QTest::newRow("right button") << "Context" << false;
        QTest::newRow("menu item Open") << "openWindow" << true;
    }

    void theIconBringsTheWindowBack()
    {
        QFETCH(QString, how);
        QFETCH(bool, shown);
        // Declared before the Fixture, so it exists when the window is built and is destroyed only
        // after the window.
        NotificationArea::FakeForTests area(true);
        Fixture f;
        f.click("Image10");  // hides the window to the notification area
        auto* tray = f.window->findChild<QSystemTrayIcon*>("TrayArea1");
        QVERIFY(!f.window->isVisible());
        QVERIFY(tray->isVisible());
        if (how == "openWindow") {
            f.action("openWindow")->trigger();
        } else {
            const auto reason = how == "Trigger" ? QSystemTrayIcon::Trigger
                : how == "DoubleClick"           ? QSystemTrayIcon::DoubleClick
                : how == "MiddleClick"           ? QSystemTrayIcon::MiddleClick
                                                 : QSystemTrayIcon::Context;
            // Emitting activated directly stands in for the notification area host reporting how
            // the icon was used.
            emit tray->activated(reason);
        }
        QCOMPARE(f.window->isVisible(), shown);
        // The window and the icon are never both shown: bringing the window back hides the icon,
        // and a reason that doesn't show the window leaves the icon up.
        QCOMPARE(tray->isVisible(), !shown);
        if (shown)
            QVERIFY(!f.window->isMinimized());
    }

    // The tray items a16 and a5 each bring a hidden window back on their page. The About page's
    // Label51 shows the same version as Label21.
    void recentHistoryAndAboutShowTheirPages()
    {
        Fixture f;
        f.window->hide();
        f.action("a16")->trigger();
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.visiblePage(), QString("Frame8"));
        f.window->hide();
        f.action("a5")->trigger();
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.visiblePage(), QString("Frame12"));
        QCOMPARE(f.text("Label51"), QString("1.0.0"));
    }

    // The recent-history item restores a minimised window as well as showing the page.
    void recentHistoryShowsAMinimisedWindowNormally()
    {
        Fixture f;
        f.window->showMinimized();
        QVERIFY(f.window->isMinimized());
        f.action("a16")->trigger();
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.window->isMinimized());
        QCOMPARE(f.visiblePage(), QString("Frame8"));
    }

    // Starts from Settings with the window hidden, so showing the window and a page change are
    // both the tray item's doing. The spy on FreeLink4 shows that a8 works by clicking the Quick
    // Scan button.
    void quickScanNowShowsTheMainPageAndStartsTheQuickScan()
    {
        Fixture f;
        f.click("FreeLink7");
        f.window->hide();
        QSignalSpy quickScan(f.window->findChild<QAbstractButton*>("FreeLink4"), &QAbstractButton::clicked);
        testing_support::TempFolder noProcesses;
        // Points NORVANE_PROC_ROOT at an empty folder for the rest of this test only.
        testing_support::ScopedEnvironment proc("NORVANE_PROC_ROOT", noProcesses.path().string());
        f.action("a8")->trigger();
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.visiblePage(), QString("Frame1"));  // the scan page, where the Quick scan ended
        QCOMPARE(quickScan.count(), 1);
    }

    // Protection starts on, so the first trigger turns it off and relabels the item "Enable". The
    // second trigger restores both.
    void autoProtectSwitches()
    {
        Fixture f;
        f.action("a15")->trigger();
        QVERIFY(!f.state.protectionOn);
        QCOMPARE(f.action("a15")->text(), QString("Enable Auto Protect"));
        f.action("a15")->trigger();
        QVERIFY(f.state.protectionOn);
        QCOMPARE(f.action("a15")->text(), QString("Disable Auto Protect"));
    }

    // The lists are filled first, so the emptiness check proves Exit cleared them. Exit also sets
    // cancelRequested and emits exitRequested exactly once.
    void exitClearsTheListsAndEnds()
    {
        Fixture f;
        f.state.lists.cleanSigs.assign("0123456789abcdef0123456789abcdef");
        QSignalSpy exit(f.window.get(), &MainWindow::exitRequested);
        f.action("a6")->trigger();
        QCOMPARE(exit.count(), 1);
        QVERIFY(f.state.lists.cleanSigs.empty());
        QVERIFY(f.state.cancelRequested);
    }

    void missingLiveUpdateIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "FreeLink9";
        QTest::newRow("tray menu") << "a1";
        QTest::newRow("help menu") << "w1";
    }

    // The app folder holds no nvlive.exe, so each route must show exactly one Critical box with
    // this text and title.
    void missingLiveUpdateIsReported()
    {
        QFETCH(QString, how);
        Fixture f;
        // Action names start with 'a' or 'w'. The button row, FreeLink9, is clicked instead.
        if (how.startsWith('a') || how.startsWith('w'))
            f.action(how.toLatin1().constData())->trigger();
        else
            f.click(how.toLatin1().constData());
        auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].text, QString("Live update software not found !"));
        QCOMPARE(shown[0].title, QString("Error update"));
        QCOMPARE(shown[0].icon, QMessageBox::Critical);
    }

    // Runs the same three routes as the missing-program test.
    void liveUpdateStartsTheProgramOfTheApplicationFolder_data() { missingLiveUpdateIsReported_data(); }

    void liveUpdateStartsTheProgramOfTheApplicationFolder()
    {
        QFETCH(QString, how);
        Fixture f;
        // A stand-in for nvlive.exe that notes its folder and arguments.
        const std::filesystem::path program = f.app.path() / "nvlive.exe";
        // A shell script under the program's name writes its working directory and its bracketed
        // arguments into started.txt, relative to where it runs. owner_all below makes it
        // executable.
        std::ofstream(program) << "#!/bin/sh\necho \"$(pwd) [$*]\" > started.txt\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        if (how.startsWith('a') || how.startsWith('w'))
            f.action(how.toLatin1().constData())->trigger();
        else
            f.click(how.toLatin1().constData());
        QVERIFY(controls::MessageBoxHook::takeShown().empty());
        const std::filesystem::path started = f.app.path() / "started.txt";
        // The program runs on its own, so QTRY_VERIFY polls. The size check keeps the file from
        // being read before the echo has written it.
        QTRY_VERIFY(std::filesystem::exists(started) && std::filesystem::file_size(started) > 0);
        std::ifstream in(started);
        std::string line;
        std::getline(in, line);
        // Finding started.txt in the app folder, with that folder and " []" in it, shows that the
        // program ran there with no arguments.
        QCOMPARE(QString::fromStdString(line), QString::fromStdString(f.app.path().string() + " []"));
    }

    // Only runs where no notification area exists. There, Image10 minimises the window instead of
    // hiding it.
    void minimisingWithoutANotificationAreaKeepsTheWindowReachable()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a notification area");
        Fixture f;
        f.click("Image10");
        QVERIFY(f.window->isMinimized());
        QVERIFY(f.window->isVisible());
    }

    // Options store their index plus one: Option1_2 gives "3" and Option1_0 gives "1". Check4 is
    // clicked twice, so the context-menu key is first created and then removed, leaving AddMenu at
    // "0".
    void settingsPageWritesTheStore()
    {
        Fixture f;
        f.click("FreeLink7");
        f.click("Option1_2");
        QCOMPARE(shell::readSetting(shell::Setting::ThreatFound), std::string("3"));
        f.click("Option1_0");
        QCOMPARE(shell::readSetting(shell::Setting::ThreatFound), std::string("1"));
        f.click("Check3");
        QCOMPARE(shell::readSetting(shell::Setting::AlwaysUpdate), std::string("1"));
        f.click("Check2");
        QCOMPARE(shell::readSetting(shell::Setting::StartWithWindows), std::string("1"));
        std::string run;
        QVERIFY(shell::RegGetString(platform::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                    "norvaneantimalware.exe", run));
        QVERIFY(run.ends_with("\\norvaneantimalware.exe"));
        f.click("Check4");
        QVERIFY(keyExists(platform::HKEY_LOCAL_MACHINE, std::string(kVerbKey) + "\\command"));
        f.click("Check4");
        QVERIFY(!keyExists(platform::HKEY_LOCAL_MACHINE, kVerbKey));
        QCOMPARE(shell::readSetting(shell::Setting::AddMenu), std::string("0"));
    }

    void aSettingThatCannotBeWrittenIsReportedAndNotShownAsChosen_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only") << "read-only"
                                   << "access denied";
        QTest::newRow("damaged") << "damaged"
                                 << "damaged";
    }

    // ThreatFound is stored as "3" before the store breaks, so Option1_2 is what the page shows. A
    // failed write must raise one Warning box naming the setting and the reason, and must leave
    // the clicked control unchosen.
    void aSettingThatCannotBeWrittenIsReportedAndNotShownAsChosen()
    {
        QFETCH(QString, store);
        QFETCH(QString, reason);
        Fixture f;
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, "3"));
        f.click("FreeLink7");
        if (store == "read-only") {
            f.registry.reopen("HKLM;HKCU");
        } else {
            f.registry.reopen("");  // closed, so that the whole store is in its file
            // After closing, the side files are removed, so that the overwritten main file is all
            // that is reopened.
            for (const char* suffix : {"-wal", "-shm"})
                std::filesystem::remove(f.registry.file().string() + suffix);
            std::ofstream(f.registry.file(), std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
            f.registry.reopen("");
        }
        // Discards anything shown while reopening, so only the click's box is counted.
        controls::MessageBoxHook::takeShown();

        auto option = [&](int i) { return f.window->findChild<QRadioButton*>(QString("Option1_%1").arg(i)); };
        f.click("Option1_0");
        auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
        for (const QString& part : {QString("threatfound"), reason})
            QVERIFY2(shown[0].text.contains(part), qPrintable(shown[0].text));
        QVERIFY(!option(0)->isChecked());
        if (store == "read-only")
            QVERIFY(option(2)->isChecked());  // what the store still says

        f.click("Check3");
        shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QVERIFY2(shown[0].text.contains("alwaysupdate"), qPrintable(shown[0].text));
        QVERIFY(!f.window->findChild<QCheckBox*>("Check3")->isChecked());
    }

    void threatActionOutOfRangeSelectsNothing_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::newRow("0") << "0" << -1;
        QTest::newRow("4") << "4" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("2") << "2" << 1;
        QTest::newRow("3") << "3" << 2;
    }

    // Stored "1" to "3" select options 0 to 2. "0", "4" and "" select none.
    void threatActionOutOfRangeSelectsNothing()
    {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        Fixture f;
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, stored.toStdString()));
        f.click("FreeLink7");
        for (int i = 0; i < 3; ++i) {
            auto* option = f.window->findChild<QRadioButton*>(QString("Option1_%1").arg(i));
            QCOMPARE(option->isChecked(), i == selected);
        }
        // Opening the page leaves an out-of-range value as stored and does not rewrite it.
        QCOMPARE(shell::readSetting(shell::Setting::ThreatFound), stored.toStdString());
    }

    // AddMenu says "1" while the verb key is absent. The first opening of Settings ticks Check4
    // and creates the key again.
    void firstOpeningRegistersTheFolderCommandAgain()
    {
        Fixture f;
        QVERIFY(shell::writeSetting(shell::Setting::AddMenu, "1"));
        QVERIFY(!keyExists(platform::HKEY_LOCAL_MACHINE, kVerbKey));
        f.click("FreeLink7");
        QVERIFY(f.window->findChild<QCheckBox*>("Check4")->isChecked());
        QVERIFY(keyExists(platform::HKEY_LOCAL_MACHINE, std::string(kVerbKey) + "\\command"));
    }

    // The list holds 10 entries, and the stored file name is selected exactly as written, case
    // included.
    void languageListShowsTheStoredChoice()
    {
        Fixture f;
        QVERIFY(shell::writeSetting(shell::Setting::Language, "spanish.ini"));
        f.click("FreeLink7");
        auto* combo = f.window->findChild<QComboBox*>("Combo1");
        QCOMPARE(combo->count(), 10);
        QCOMPARE(combo->currentText(), QString("spanish.ini"));
    }

    // Changing the combo stores the file name, and the captions are reloaded at once. FreeLink8 is
    // then non-empty and no longer the English text.
    void choosingALanguageReloadsEveryCaption()
    {
        Fixture f;
        f.click("FreeLink7");
        auto* combo = f.window->findChild<QComboBox*>("Combo1");
        combo->setCurrentIndex(combo->findText("Dutch.ini"));
        QCOMPARE(shell::readSetting(shell::Setting::Language), std::string("Dutch.ini"));
        QString dutch = f.window->findChild<QAbstractButton*>("FreeLink8")->text();
        QVERIFY(!dutch.isEmpty());
        QVERIFY(dutch != "Main Page");
    }

    void flagPanelChoosesALanguage()
    {
        Fixture f;
        auto* panel = f.window->findChild<QWidget*>("Picture4");
        QVERIFY(!panel->isVisible());
        f.click("Image18");
        QVERIFY(panel->isVisible());
        // 9120 / 15 = 608 and 360 / 15 = 24.
        QCOMPARE(panel->pos(), QPoint(9120 / 15, 360 / 15));
        // The button shows "Italian" but stores "Italy.ini". Picking a flag also closes the panel.
        f.click("Label3_4");
        QVERIFY(!panel->isVisible());
        QCOMPARE(shell::readSetting(shell::Setting::Language), std::string("Italy.ini"));
        QString italian = f.window->findChild<QAbstractButton*>("FreeLink7")->text();
        QVERIFY(!italian.isEmpty());
        QVERIFY(italian != "Settings");
        // Image20 reopens the panel. Image21_0 brings back the English caption "Settings".
        f.click("Image20");
        QVERIFY(panel->isVisible());
        f.click("Image21_0");
        QCOMPARE(f.window->findChild<QAbstractButton*>("FreeLink7")->text(), QString("Settings"));
    }

    // Mirroring keeps each control's y and size and sets x to parentWidth − x − width. For
    // example, x 10 and width 100 in a 757-wide parent becomes 647.
    void arabicMirrorsTheWindowAndAnotherLanguageTurnsItBack()
    {
        Fixture f;
        const int width = f.window->width();
        auto place = [&f](const char* name) { return f.window->findChild<QWidget*>(name)->geometry(); };
        auto mirrored = [](const QRect& r, int parentWidth) {
            return QRect(parentWidth - r.x() - r.width(), r.y(), r.width(), r.height());
        };
        const QStringList names{"FreeLink8", "Image9", "Frame4", "Frame5", "Command21", "Label3_1", "Label13"};
        QList<QRect> leftToRight;
        for (const QString& name : names)
            leftToRight << place(name.toLatin1().constData());
        // The colour at x 20 belongs to the navigation column of the background picture.
        const QColor navigation = f.window->grab().toImage().pixelColor(20, 300);

        f.click("Image18");
        f.click("Label3_1");
        QCOMPARE(shell::readSetting(shell::Setting::Language), std::string("arabic.ini"));
        QCOMPARE(f.window->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        for (int i = 0; i < names.size(); ++i) {
            const QWidget* control = f.window->findChild<QWidget*>(names[i]);
            QCOMPARE(control->geometry(), mirrored(leftToRight[i], control->parentWidget()->width()));
        }
        // The navigation column of the picture moved with its buttons.
        QCOMPARE(f.window->grab().toImage().pixelColor(width - 21, 300), navigation);
        QVERIFY(f.window->grab().toImage().pixelColor(20, 300) != navigation);
        // Pages still open in the main page's place; the flag panel opens at the mirrored place.
        f.click("FreeLink13");
        QCOMPARE(f.page("Frame5")->pos(), f.page("Frame4")->pos());
        f.click("Image18");
        auto* panel = f.window->findChild<QWidget*>("Picture4");
        // The flag panel is mirrored too: its left edge sits at width − 608 − its own width.
        QCOMPARE(panel->pos(), QPoint(width - 9120 / 15 - panel->width(), 360 / 15));

        // Label3_0 is another flag, and choosing it turns the window and the application back to
        // left-to-right.
        f.click("Label3_0");
        QCOMPARE(f.window->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(place(names[i].toLatin1().constData()), leftToRight[i]);
        QCOMPARE(f.window->grab().toImage().pixelColor(20, 300), navigation);
    }

    void aLanguageChangeKeepsTheStoredThreatCount_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("flag panel") << "flag";
        QTest::newRow("settings page") << "settings";
    }

    // A language change reloads the captions, but the threat count must come from the store and
    // not reset. Label20 keeps " 5" while its prefix changes language.
    void aLanguageChangeKeepsTheStoredThreatCount()
    {
        QFETCH(QString, how);
        Fixture f;
        QVERIFY(shell::writeSetting(shell::Setting::Threats, "5"));
        f.window->updateinformation();
        QCOMPARE(f.text("Label20"), QString("Threat Found  5"));
        if (how == "flag") {
            f.click("Image18");
            f.click("Label3_4");
        } else {
            f.click("FreeLink7");
            auto* combo = f.window->findChild<QComboBox*>("Combo1");
            combo->setCurrentIndex(combo->findText("Dutch.ini"));
        }
        QVERIFY(f.text("Label20").endsWith(" 5"));
        QVERIFY(f.text("Label20") != "Threat Found  5");  // in the new language
    }

    // Each page is shown in turn. Every visible button, combo box, progress bar, and label with
    // text or a picture must report a non-blank accessible Name. Labels with neither are skipped.
    void everyControlHasAnAccessibleName()
    {
        Fixture f;
        for (const QString& name : kPages) {
            f.window->showPage(f.page(name));
            for (QWidget* control : f.window->findChildren<QWidget*>()) {
                bool readable = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)
                    || qobject_cast<QProgressBar*>(control)
                    || (qobject_cast<QLabel*>(control) && !qobject_cast<QLabel*>(control)->text().isEmpty())
                    || (qobject_cast<QLabel*>(control) && !qobject_cast<QLabel*>(control)->pixmap().isNull());
                // isVisibleTo the window skips controls on the pages that are hidden while this
                // page shows.
                if (!readable || !control->isVisibleTo(f.window.get()))
                    continue;
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
                QVERIFY(accessible);
                QVERIFY2(!accessible->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(control->objectName()));
            }
        }
    }
};

NORVANE_WINDOW_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
