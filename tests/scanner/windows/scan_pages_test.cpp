// The scan, results and folder pages of the main window, driven by their
// control names on the offscreen platform.

#include "platform/processes.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_store.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/main_window/folder_page.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/scan_controller.h"
#include "support/delivered_app_folder.h"
#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/named_control.h"
#include "support/temp_registry.h"
#include "support/window_test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;
using testing_support::DeliveredAppFolder;
using testing_support::DriveC;
using testing_support::hexDigest;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;
using testing_support::TempRegistry;

namespace {

// Drives the main window's scan, results, quarantine, history and folder pages by clicking their
// named controls and reading their labels, rows and app-folder files. Each test builds a Window,
// which maps drive C: onto a temporary folder, lists the digest of kTestFile as the only threat
// signature and shows a MainWindow over that state. A scan is started by emitting the folder
// page's startScanning signal, by setting the scan controller's txtstart text, or by clicking a
// mode link or the tray action. The scan has ended by the time that call returns, so the checks
// after it read finished results. Settings such as the threat policy are written into a
// TempRegistry before the Window is built. Process scans see only what NORVANE_PROC_ROOT points
// at: a folder holding the test's own child, or an empty one.
const std::string kTestFile = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// A main window over drive C: in a temporary folder, with an application
// folder of its own and no vendor server to reach (every scan runs offline).
// Threat files are named "nvtest-...": the threat handler ends processes of
// that name, and only the tests' own children carry it.
struct Window {
    // An application folder nothing can be written in, even by root: its
    // parent is a regular file.
    enum class AppFolder { Writable, Unwritable };

    // Members are built in declaration order, so temp exists before drive takes its path. The
    // vendor host is set to port 1 on the loopback address, where no server answers.
    explicit Window(AppFolder appFolder = AppFolder::Writable)
        : drive(temp.path()), vendor("NORVANE_VENDOR_HOST", "127.0.0.1:1")
    {
        // A regular file named "blocked" sits where a folder is needed, so creating anything below
        // NORVANE_APP_DIR fails with "Not a directory", the text the unwritable-folder test looks
        // for.
        if (appFolder == AppFolder::Unwritable) {
            temp.write("blocked", "a file, not a folder");
            // Held by pointer so the variable is only set for Unwritable. Members are destroyed in
            // reverse order, so the window goes before the variable is restored.
            unwritable = std::make_unique<ScopedEnvironment>("NORVANE_APP_DIR", (temp.path() / "blocked/app").string());
        }
        // Only files whose bytes equal kTestFile match. A test that needs another threat assigns
        // its own digest before scanning.
        state.lists.threatSigs.assign(hexDigest(kTestFile));
        form = std::make_unique<MainWindow>(state);
        // Tests check isVisible, which stays false for the pages of a window that was never shown.
        form->show();
    }
    template <class T = QWidget>
    T* control(const char* name) const
    {
        // Looks the control up by its object name anywhere under the main window.
        return testing_support::namedControl<T>(*form, name);
    }
    // Runs the button's clicked handlers without a mouse position, so it also works for buttons
    // the test cannot see.
    void click(const char* name) const { control<QAbstractButton>(name)->click(); }
    // Labels have no click(), so a real left-button press and release is sent, at the label's
    // centre by QTest's default.
    void clickLabel(const char* name) const { QTest::mouseClick(control<QLabel>(name), Qt::LeftButton); }

    TempFolder temp;
    DriveC drive;
    ScopedEnvironment vendor;
    DeliveredAppFolder app;
    std::unique_ptr<ScopedEnvironment> unwritable;
    startup::ScannerState state;
    std::unique_ptr<MainWindow> form;
};

// The addresses the window asks the desktop to open.
class OpenedAddresses : public QObject {
    Q_OBJECT

public:
    OpenedAddresses()
    {
        // From here on, every http and https address the window passes to
        // QDesktopServices::openUrl goes to this object.
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    ~OpenedAddresses() override
    {
        // The handlers are removed when the object goes, so later tests never reach a destroyed
        // receiver.
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QList<QUrl> urls;

public slots:
    // Qt calls this slot by the name passed to setUrlHandler, so it must stay a slot called
    // "open". Each call records one address instead of starting a browser.
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

// Each private slot is one QtTest case. A slot ending in _data supplies the rows its namesake runs
// once each.
class ScanPagesTest : public QObject {
    Q_OBJECT

private slots:
    void customScanShowsTheTestFileWithItsDigest()
    {
        Window w;
        w.temp.write("Data/nvtest-EICAR.com", kTestFile);
        w.temp.write("Data/clean.txt", "not a program");
        // The FreeLink6 link opens the custom scan's folder page (Frame13), and chameleonButton7
        // is checked to be disabled there.
        w.click("FreeLink6");
        QVERIFY(w.control("Frame13")->isVisible());
        QVERIFY(!w.control("chameleonButton7")->isEnabled());
        // The Windows path goes through DriveC, which maps it under temp; the scan has ended when
        // emit returns.
        emit w.form->folderPage()->startScanning("C:\\Data");

        auto* view3 = w.control<QTreeWidget>("view3");
        // Only one row: clean.txt does not match the signature and is not listed.
        QCOMPARE(view3->topLevelItemCount(), 1);
        // The scan lower-cases what it finds; the row shows the file as it is.
        QCOMPARE(view3->topLevelItem(0)->text(0), QString("nvtest-EICAR.com"));
        QCOMPARE(view3->topLevelItem(0)->text(1),
                 QString::fromStdString((w.temp.path() / "Data/nvtest-EICAR.com").string()));
        // The controller keeps the lower-cased path the scan produced, while the row above shows
        // the name as it is on disk.
        QCOMPARE(w.form->scans().loop().view3[0].path, std::string("c:\\data\\nvtest-eicar.com"));
        // Rows start unticked, so nothing is acted on until the user ticks it.
        QCOMPARE(view3->topLevelItem(0)->checkState(0), Qt::Unchecked);
        // List7 holds one digest for each listed threat, in row order.
        QCOMPARE(w.form->scans().loop().List7, std::vector<std::string>{hexDigest(kTestFile)});
        QCOMPARE(w.control<QLabel>("lblCount_3")->text(), QString("1"));
        QCOMPARE(w.control<QLabel>("Label2")->text(), QString("Scan completed."));
        // Pause is disabled once the scan has completed.
        QVERIFY(!w.control("cmdPause")->isEnabled());
    }

    void aQuarantinedThreatIsRestoredFromTheWindowAndShownInTheHistory()
    {
        Window w;
        w.temp.write("Data/nvtest-eicar.com", kTestFile);
        const fs::path threat = w.temp.path() / "Data" / "nvtest-eicar.com";
        // An unusual permission set, so that the restore can be shown to bring the same bits back.
        fs::permissions(threat, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");
        QVERIFY(fs::exists(threat));  // the policy is unset: the threat is left

        auto* view3 = w.control<QTreeWidget>("view3");
        // Tick the row, then Command22 quarantines every ticked row.
        view3->topLevelItem(0)->setCheckState(0, Qt::Checked);
        w.click("Command22");
        QVERIFY(!fs::exists(threat));
        QCOMPARE(view3->topLevelItemCount(), 0);
        QCOMPARE(w.control<QLabel>("lblResultsStatus")->text(), QString("Files quarantined: 1"));
        // The digest leaves List7 together with its row.
        QVERIFY(w.form->scans().loop().List7.empty());
        // With no rows left, Command15 is disabled.
        QVERIFY(!w.control("Command15")->isEnabled());

        // FreeLink13 opens the quarantine page, whose list is view4.
        w.click("FreeLink13");
        auto* view4 = w.control<QTreeWidget>("view4");
        QCOMPARE(view4->topLevelItemCount(), 1);
        QCOMPARE(view4->topLevelItem(0)->text(0), QString("nvtest-eicar.com"));
        view4->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // Command21 restores the ticked quarantine entries to their old paths.
        w.click("Command21");
        QCOMPARE(testing_support::contentOf(threat), kTestFile);
        // Masked with perms::all so that only the permission bits are compared.
        QCOMPARE(fs::status(threat).permissions() & fs::perms::all,
                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

        // FreeLink14 opens the history page, listed in view5.
        w.click("FreeLink14");
        auto* view5 = w.control<QTreeWidget>("view5");
        QCOMPARE(view5->topLevelItemCount(), 1);
        QCOMPARE(view5->topLevelItem(0)->text(0), QString("nvtest-eicar.com"));
        // Stored as the scan found it, shown as it is on disk.
        QCOMPARE(view5->topLevelItem(0)->text(2), QString::fromStdString(threat.string()));
        // The log line ends with a bar, the lower-cased path as found, and CRLF.
        QVERIFY(
            testing_support::contentOf(w.app.path() / "threatlog.sig").ends_with("|c:\\data\\nvtest-eicar.com\r\n"));
    }

    void selectAllTicksEveryRowAndMarkingSafeEmptiesTheList()
    {
        Window w;
        w.temp.write("Data/nvtest-a.com", kTestFile);
        w.temp.write("Data/nvtest-b.com", kTestFile);
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");
        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 2);

        // Check1 ticks every row and its text turns to the opposite action.
        w.click("Check1");
        QCOMPARE(w.control<QAbstractButton>("Check1")->text(), QString("Select none"));
        for (int row = 0; row < 2; ++row)
            QCOMPARE(view3->topLevelItem(row)->checkState(0), Qt::Checked);
        // Command2 marks the ticked rows safe: the rows go and the digest is added to the safe
        // list.
        w.click("Command2");
        QCOMPARE(view3->topLevelItemCount(), 0);
        QVERIFY(w.state.lists.safeSigs.text().find(hexDigest(kTestFile)) != std::string::npos);
        // Clicking Check1 again, with the list now empty, brings back "Select All".
        w.click("Check1");
        QCOMPARE(w.control<QAbstractButton>("Check1")->text(), QString("Select All"));
    }

    void aRowClickOpensTheDetailsPageButATickDoesNot()
    {
        Window w;
        OpenedAddresses opened;
        // The row shows the real case; the details page gets the name as found.
        w.temp.write("Data/nvtest-EICAR.com", kTestFile);
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");
        // The count label opens the results page holding view3.
        w.clickLabel("lblCount_3");
        auto* view3 = w.control<QTreeWidget>("view3");
        QTreeWidgetItem* row = view3->topLevelItem(0);

        // Ten pixels in from the row's left edge lands on column 0's check box, so this click only
        // toggles the tick.
        const QRect nameCell = view3->visualItemRect(row);
        QTest::mouseClick(view3->viewport(), Qt::LeftButton, {}, {nameCell.left() + 10, nameCell.center().y()});
        QCOMPARE(row->checkState(0), Qt::Checked);
        QVERIFY(opened.urls.isEmpty());

        // The centre of the path cell, column 1 of row 0, is where a click opens the details page.
        const QRect pathCell = view3->visualRect(view3->model()->index(0, 1));
        QTest::mouseClick(view3->viewport(), Qt::LeftButton, {}, pathCell.center());
        QCOMPARE(opened.urls.size(), 1);
        const QString address = opened.urls.front().toString();
        // The address carries the lower-cased name as found, plus the digest. On failure the whole
        // address is printed.
        QVERIFY2(address.contains("nvtest-eicar.com") && address.contains(QString::fromStdString(hexDigest(kTestFile))),
                 qPrintable(address));
    }

    void areaLabelsOpenTheResultsOnlyWhenPausedWithACount()
    {
        Window w;
        w.temp.write("Clean/a.exe", "a");
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Clean");
        // After a scan of a clean folder, with no threat counted, the area label does not open the
        // results page.
        w.clickLabel("Label60_1");
        QVERIFY(!w.control("Frame2")->isVisible());  // no threat counted

        w.temp.write("Data/nvtest-eicar.com", kTestFile);
        w.click("FreeLink6");
        bool clickedWhileRunning = false;
        // rowsInserted fires while the scan is still running, so the label is clicked mid-scan.
        // The connection ends when w's model is destroyed.
        connect(w.control<QTreeWidget>("view3")->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            clickedWhileRunning = true;
            w.clickLabel("Label60_1");
            QVERIFY(!w.control("Frame2")->isVisible());  // running, not paused
        });
        emit w.form->folderPage()->startScanning("C:\\Data");
        QVERIFY(clickedWhileRunning);
        // Once the scan has ended with one threat counted, the count label opens the results page
        // in place of the scan page.
        w.clickLabel("lblCount_3");
        QVERIFY(w.control("Frame2")->isVisible());
        QVERIFY(!w.control("Frame1")->isVisible());
    }

    void quickScanFindsAListedCopyOfTheTestsOwnChild()
    {
        Window w;
        const fs::path copy = w.temp.path() / "prog" / "nvtest-sleeper.exe";
        fs::create_directories(copy.parent_path());
        // A copy of a real program under a threat-style name, so that the threat handler's name
        // rule matches only this copy.
        fs::copy_file("/bin/sleep", copy);
        std::ifstream in(copy, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The copy's digest is assigned to the threat list, so the running copy is what the quick
        // scan matches.
        w.state.lists.threatSigs.assign(hexDigest(content));

        QProcess child;
        // Sixty seconds keeps the child alive for the whole quick scan.
        child.start(QString::fromStdString(copy.native()), {"60"});
        QVERIFY(child.waitForStarted());
        // Only the child is listed: a /proc of its own entry.
        TempFolder proc;
        fs::create_directory_symlink("/proc/" + std::to_string(child.processId()),
                                     proc.path() / std::to_string(child.processId()));
        // Set after the window is built; the scan started below runs under it.
        ScopedEnvironment root("NORVANE_PROC_ROOT", proc.path().string());

        // FreeLink4 starts a Quick Scan, which has ended by the time the click returns.
        w.click("FreeLink4");
        // Killed and reaped here, so that no child outlives the test even if a check below fails.
        child.kill();
        child.waitForFinished();
        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 1);
        // The row shows the program's path on disk, found through the process.
        QCOMPARE(view3->topLevelItem(0)->text(1), QString::fromStdString(copy.string()));
        // lblCount_0 is the scan page's threat count for this mode.
        QCOMPARE(w.control<QLabel>("lblCount_0")->text(), QString("1"));
    }

    // A running program whose file was deleted is quarantined from its
    // process's image, opened while the process still runs, and the
    // process is ended: by the threat policy during the scan, and from the
    // results page after it (the scan has ended the process by then).
    void aRunningProgramWhoseFileWasDeletedIsQuarantinedFromItsImage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("by the policy") << "policy";
        QTest::newRow("from the results page") << "results page";
    }

    void aRunningProgramWhoseFileWasDeletedIsQuarantinedFromItsImage()
    {
        QFETCH(QString, how);
        TempRegistry registry;
        // Policy "2" quarantines at detection and "3" leaves the file, as the policy table test's
        // rows show. The results-page row then quarantines by hand.
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, how == "policy" ? "2" : "3"));
        Window w;
        const fs::path program = w.temp.path() / "prog" / "nvtest-gone.exe";
        fs::create_directories(program.parent_path());
        fs::copy_file("/bin/sleep", program);
        const std::string content = testing_support::contentOf(program);
        w.state.lists.threatSigs.assign(hexDigest(content));
        QProcess child;
        child.start(QString::fromStdString(program.native()), {"60"});
        QVERIFY(child.waitForStarted());
        // Once the file is removed, only the running process's image still holds the bytes.
        fs::remove(program);
        // Only the child is listed: a /proc of its own entry.
        TempFolder proc;
        const std::string pid = std::to_string(child.processId());
        fs::create_directory_symlink("/proc/" + pid, proc.path() / pid);
        ScopedEnvironment root("NORVANE_PROC_ROOT", proc.path().string());

        w.click("FreeLink4");
        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 1);
        QCOMPARE(view3->topLevelItem(0)->text(1), QString::fromStdString(program.string()));
        if (how == "policy") {
            // The policy acted during the scan, and the row says so.
            QCOMPARE(view3->topLevelItem(0)->text(2), QString("Quarantined"));
        } else {
            // Clears the boxes shown so far, so only those from the Quarantine click are checked.
            controls::MessageBoxHook::takeShown();
            view3->topLevelItem(0)->setCheckState(0, Qt::Checked);
            w.click("Command22");
            const auto shown = controls::MessageBoxHook::takeShown();
            // No box may appear. If one does, its text is printed.
            QVERIFY2(shown.empty(), shown.empty() ? "" : qPrintable(shown.front().text));
            QCOMPARE(view3->topLevelItemCount(), 0);
            QCOMPARE(w.control<QLabel>("lblResultsStatus")->text(), QString("Files quarantined: 1"));
        }
        // Counted as ended if the process has stopped or stops within ten seconds. Otherwise it is
        // killed so it does not linger, and the check fails.
        const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(10000);
        if (!ended)
            child.kill();
        QVERIFY(ended);

        // The copy holds the program's bytes; its record, the path it had.
        const auto copies = testing_support::folderNames(w.app.path() / "qrnt");
        // Exactly one copy lands in the qrnt folder, whichever way it was quarantined.
        QCOMPARE(copies.size(), std::size_t{1});
        QVERIFY(testing_support::contentOf(w.app.path() / "qrnt" / copies.front()) == content);
        w.click("FreeLink13");
        auto* view4 = w.control<QTreeWidget>("view4");
        QCOMPARE(view4->topLevelItemCount(), 1);
        // Column 2 of the quarantine page shows the path the program had before it was removed.
        QCOMPARE(view4->topLevelItem(0)->text(2), QString::fromStdString(program.string()));
    }

    void theMainPageForgetsTheFolderOfTheLastCustomScan_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Main Page, then Quick Scan") << "FreeLink8";
        // a8 is the tray's Quick Scan Now action, looked up by object name.
        QTest::newRow("tray Quick Scan Now") << "a8";
    }

    void theMainPageForgetsTheFolderOfTheLastCustomScan()
    {
        QFETCH(QString, how);
        Window w;
        // An empty process root, so the quick scan finds no running programs.
        TempFolder noProcesses;
        ScopedEnvironment proc("NORVANE_PROC_ROOT", noProcesses.path().string());
        w.temp.write("Data/a.txt", "a");
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");
        // After a custom scan the scan page shows the scanned folder.
        QVERIFY(w.control("lblFolder")->isVisible());
        if (how == "a8") {
            w.form->findChild<QAction*>("a8")->trigger();
        } else {
            w.click("FreeLink8");
            // FreeLink8 leads to the main page, Frame4.
            QVERIFY(w.control("Frame4")->isVisible());
            w.click("FreeLink4");
        }
        QVERIFY(w.control("Frame1")->isVisible());
        // The quick scan's page no longer names the custom scan's folder.
        QVERIFY(!w.control("lblFolder")->isVisible());
    }

    // The scan page's counts start from 0 with each mode: a Quick or Smart
    // scan never shows what the Custom scan before it found.
    void eachModeCountsFromItsOwnStart_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Quick Scan") << "FreeLink4";
        QTest::newRow("Smart Scan") << "FreeLink5";
    }

    void eachModeCountsFromItsOwnStart()
    {
        QFETCH(QString, button);
        TempRegistry registry;
        Window w;
        TempFolder noProcesses;
        ScopedEnvironment proc("NORVANE_PROC_ROOT", noProcesses.path().string());
        w.temp.write("Data/nvtest-one.com", kTestFile);
        w.temp.write("Data/nvtest-two.com", kTestFile);
        w.temp.write("Data/unknown.exe", "known to no list");  // offline, an unknown file
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");
        // The custom scan counted two threats, one unknown and three files.
        QCOMPARE(w.control<QLabel>("Label10")->text(), QString("Threats Found : 2"));
        QCOMPARE(w.control<QLabel>("Label9")->text(), QString("Unknown Files: 1"));
        QCOMPARE(w.control<QLabel>("Label11")->text(), QString("Files scanned : 3"));

        // Leave for the main page before starting the new mode.
        w.click("FreeLink8");
        // What the page shows once the mode has started: the first events
        // the scan lets run.
        QStringList atStart;
        // Queued with a zero delay, this runs the first time the event loop turns after the click,
        // which is inside the scan the click starts.
        QTimer::singleShot(0, this, [&] {
            for (const char* label : {"Label10", "Label9", "Label11"})
                atStart << w.control<QLabel>(label)->text();
        });
        // qPrintable's buffer lives until the end of this statement, which is long enough for
        // click.
        w.click(qPrintable(button));
        QCOMPARE(atStart, (QStringList{"Threats Found : 0", "Unknown Files: 0", "Files scanned : 0"}));
        // This mode found no threat, and its end says so too.
        QVERIFY(w.control("Frame1")->isVisible());
        // The mode's own count is 0, not the 2 found before.
        QCOMPARE(w.control<QLabel>("lblCount_0")->text(), QString("0"));
        QCOMPARE(w.control<QLabel>("Label10")->text(), QString("Threats Found : 0"));
    }

    void aPausedScanStaysReachableAndTheScanButtonsStayAlive()
    {
        Window w;
        TempFolder noProcesses;
        ScopedEnvironment proc("NORVANE_PROC_ROOT", noProcesses.path().string());
        w.temp.write("Data/nvtest-eicar.com", kTestFile);
        w.temp.write("Data/zz-other.txt", "other");  // listed after the threat
        w.click("FreeLink6");
        // Once the threat is listed: Pause, open the results, then the tray's
        // Quick Scan Now. What the window shows is noted, and the scan is
        // resumed whatever happened, so that it can end.
        bool resultsOpened = false, scanPageBack = false, resumeOffered = false;
        // Deferred with singleShot so the clicks run from the event loop the scan lets run, not
        // inside the model's row insertion.
        connect(w.control<QTreeWidget>("view3")->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            QTimer::singleShot(0, this, [&] {
                // The first click pauses the scan.
                w.click("cmdPause");
                w.clickLabel("lblCount_3");
                resultsOpened = w.control("Frame2")->isVisible();
                w.form->findChild<QAction*>("a8")->trigger();
                scanPageBack = w.control("Frame1")->isVisible();
                auto* pause = w.control<QAbstractButton>("cmdPause");
                // While paused, the Pause button is enabled and reads "Resume".
                resumeOffered = pause->isEnabled() && pause->text() == "Resume";
                // The second click resumes, so the scan can end and the emit below can return.
                w.click("cmdPause");
            });
        });
        emit w.form->folderPage()->startScanning("C:\\Data");
        QVERIFY(resultsOpened);
        QVERIFY(scanPageBack);
        QVERIFY(resumeOffered);
        QCOMPARE(w.control<QLabel>("Label2")->text(), QString("Scan completed."));

        // The scan buttons start scans again.
        w.click("FreeLink8");
        QVERIFY(w.control("Frame4")->isVisible());
        // A new Quick Scan starts from the main page. Its empty list and "Scan completed." show
        // that it ran to its end.
        w.click("FreeLink4");
        QVERIFY(w.control("Frame1")->isVisible());
        QVERIFY(w.control("lblCount_0")->isVisible());
        QCOMPARE(w.control<QTreeWidget>("view3")->topLevelItemCount(), 0);
        QCOMPARE(w.control<QLabel>("Label2")->text(), QString("Scan completed."));
    }

    void everyScanRefreshesTheInformationPanel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Custom Scan") << "custom";
        QTest::newRow("folder from outside") << "outside";
    }

    void everyScanRefreshesTheInformationPanel()
    {
        QFETCH(QString, how);
        Window w;
        w.temp.write("Data/a.exe", "a");
        // Emptied so the panel starts from its first-scan text.
        QVERIFY(shell::writeSetting(shell::Setting::LastScan, ""));  // the window tests share one store
        // Rebuilds the information panel from the stored settings.
        w.form->updateinformation();
        QCOMPARE(w.control<QLabel>("Label17")->text(), QString("First Time Scan"));
        if (how == "custom") {
            w.click("FreeLink6");
            emit w.form->folderPage()->startScanning("C:\\Data");
        } else {
            // Setting this field starts a scan of the folder it names, as the outside-folder test
            // shows.
            w.form->scans().txtstart()->setText("C:\\Data");
        }
        // After the scan, the panel shows the LastScan value the scan stored.
        QCOMPARE(w.control<QLabel>("Label17")->text(),
                 QString::fromStdString(shell::readSetting(shell::Setting::LastScan)));
        QVERIFY(w.control<QLabel>("Label17")->text() != "First Time Scan");
    }

    void aLanguageChangeKeepsTheFilesScannedCount()
    {
        Window w;
        w.temp.write("Data/a.exe", "a");
        w.temp.write("Data/b.exe", "b");
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");
        QCOMPARE(w.control<QLabel>("Label11")->text(), QString("Files scanned : 2"));
        QVERIFY(shell::writeSetting(shell::Setting::Language, "Dutch.ini"));
        // Reloads every text from the Dutch language file.
        w.form->loadTexts();
        const QString dutch = w.control<QLabel>("Label11")->text();
        // Reset before the checks below: a failing QVERIFY returns at once and would leave Dutch
        // in the shared store.
        QVERIFY(shell::writeSetting(shell::Setting::Language, ""));  // the window tests share one store
        // The translated label keeps the count of 2 at its end.
        QVERIFY(dutch.endsWith(" 2"));
        QVERIFY(dutch != "Files scanned : 2");
    }

    void deletingAThreatFoundThroughARunValueRemovesTheValue()
    {
        TempRegistry registry;
        Window w;
        w.temp.write("Run/nvtest-run.exe", kTestFile);
        constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
        // A Run value pointing at the threat through its drive-C path.
        QVERIFY(shell::RegSetString(platform::HKEY_CURRENT_USER, kRunKey, "nvtest", "C:\\Run\\nvtest-run.exe"));
        TempFolder noProcesses;
        ScopedEnvironment proc("NORVANE_PROC_ROOT", noProcesses.path().string());

        // The class scan runs after the Run-entry scan and finds nothing.
        w.click("FreeLink5");
        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 1);
        view3->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // Clears earlier boxes so the count below covers only the two Delete clicks.
        controls::MessageBoxHook::takeShown();
        // A No keeps the file; the question comes again at the next click.
        controls::MessageBoxHook::queueAnswer(QMessageBox::No);
        w.click("Command15");
        QVERIFY(fs::exists(w.temp.path() / "Run" / "nvtest-run.exe"));
        QCOMPARE(view3->topLevelItemCount(), 1);
        controls::MessageBoxHook::queueAnswer(QMessageBox::Yes);
        w.click("Command15");
        const auto asked = controls::MessageBoxHook::takeShown();
        // One question for each click, the No and the Yes.
        QCOMPARE(asked.size(), std::size_t{2});
        QCOMPARE(asked[1].text, QString("Delete the ticked files? This cannot be undone."));
        // The question defaults to No, so pressing Enter keeps the file.
        QCOMPARE(asked[1].defaultButton, QMessageBox::No);
        QCOMPARE(w.control<QLabel>("lblResultsStatus")->text(), QString("Files deleted: 1"));
        QVERIFY(!fs::exists(w.temp.path() / "Run" / "nvtest-run.exe"));
        std::string value;
        // Deleting the file through its row also removed the Run value that named it.
        QVERIFY(!shell::RegGetString(platform::HKEY_CURRENT_USER, kRunKey, "nvtest", value));
    }

    void eachRowSaysWhatWasDoneToItsFile_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("done");
        QTest::addColumn<bool>("gone");
        QTest::newRow("delete") << "1"
                                << "Deleted" << true;
        QTest::newRow("quarantine") << "2"
                                    << "Quarantined" << true;
        QTest::newRow("leave") << "3"
                               << "Left in place" << false;
        // An empty policy behaves like "3": the file stays where it is.
        QTest::newRow("no policy") << ""
                                   << "Left in place" << false;
    }

    void eachRowSaysWhatWasDoneToItsFile()
    {
        QFETCH(QString, policy);
        QFETCH(QString, done);
        QFETCH(bool, gone);
        TempRegistry registry;
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, policy.toStdString()));
        Window w;
        w.temp.write("Data/nvtest-eicar.com", kTestFile);
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");

        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 1);
        QCOMPARE(view3->topLevelItem(0)->text(2), done);
        // The file is gone only when the policy deleted or quarantined it.
        QCOMPARE(fs::exists(w.temp.path() / "Data" / "nvtest-eicar.com"), !gone);
    }

    void aFileAlreadyGoneIsNotQuarantinedAgainAndIsMarkedSafeByItsDigest()
    {
        TempRegistry registry;
        // Policy "1" deletes the threat when it is found, but its row stays listed.
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, "1"));
        Window w;
        w.temp.write("Data/nvtest-eicar.com", kTestFile);
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");
        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 1);
        controls::MessageBoxHook::takeShown();

        view3->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // Quarantining the already deleted file shows one box naming it and saying it was deleted
        // when found.
        w.click("Command22");
        const auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QVERIFY2(shown[0].text.contains("nvtest-eicar.com") && shown[0].text.contains("deleted when it was found"),
                 qPrintable(shown[0].text));
        QCOMPARE(view3->topLevelItemCount(), 1);
        // The row stays and is unticked, and no quarantine record file is created.
        QCOMPARE(view3->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QVERIFY(!fs::exists(w.app.path() / "qrntfiles.sig"));

        // Nothing ticked: the safe list is not touched.
        w.click("Command2");
        QVERIFY(!fs::exists(w.app.path() / "safe.sig"));
        view3->topLevelItem(0)->setCheckState(0, Qt::Checked);
        w.click("Command2");
        // The safe list stores the digest in upper case, one per line, ending in CRLF.
        QCOMPARE(testing_support::contentOf(w.app.path() / "safe.sig"),
                 QString::fromStdString(hexDigest(kTestFile)).toUpper().toStdString() + "\r\n");
        QCOMPARE(view3->topLevelItemCount(), 0);
    }

    void writesThatFailInAnUnwritableAppFolderAreReportedAndNothingClaimsSuccess()
    {
        TempRegistry registry;
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, "2"));
        Window w(Window::AppFolder::Unwritable);
        // write returns the full path of the file it made.
        const fs::path threat = w.temp.write("Data/nvtest-eicar.com", kTestFile);
        // Drops boxes from building the window, so only the scan's boxes are counted.
        controls::MessageBoxHook::takeShown();
        w.click("FreeLink6");
        emit w.form->folderPage()->startScanning("C:\\Data");

        // The quarantine and the history at detection (after the box that
        // says the scan runs offline).
        auto shown = controls::MessageBoxHook::takeShown();
        // Only warnings are kept; the box saying the scan runs offline is not a warning.
        std::erase_if(shown, [](const controls::MessageRequest& box) { return box.icon != QMessageBox::Warning; });
        QCOMPARE(shown.size(), std::size_t{1});
        // A single warning covers both failed writes, names the file, the qrnt folder and
        // threatlog.sig, and gives the system's error text.
        for (const char* part : {"nvtest-eicar.com", "\\qrnt", "threatlog.sig", "Not a directory"})
            QVERIFY2(shown[0].text.contains(part), qPrintable(shown[0].text));
        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 1);
        // The row reports the failed quarantine, and the file stays in place.
        QCOMPARE(view3->topLevelItem(0)->text(2), QString("Quarantine failed"));
        QVERIFY(fs::exists(threat));

        // The Quarantine button.
        view3->topLevelItem(0)->setCheckState(0, Qt::Checked);
        w.click("Command22");
        shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        // A second try from the results page fails the same way and says so.
        for (const char* part : {"nvtest-eicar.com was not quarantined", "Not a directory"})
            QVERIFY2(shown[0].text.contains(part), qPrintable(shown[0].text));
        QVERIFY(fs::exists(threat));
        QCOMPARE(view3->topLevelItemCount(), 1);

        // Mark Selected as safe.
        w.click("Command2");
        shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        // Marking safe fails too: the row stays and the digest is kept out of the in-memory safe
        // list.
        for (const char* part : {"not marked as safe", "safe.sig", "Not a directory"})
            QVERIFY2(shown[0].text.contains(part), qPrintable(shown[0].text));
        QCOMPARE(view3->topLevelItemCount(), 1);
        QVERIFY(!w.state.lists.safeSigs.contains(hexDigest(kTestFile)));
    }

    void aFolderFromOutsideIsScannedAndTheFieldEmptied()
    {
        Window w;
        w.temp.write("Outside/nvtest-eicar.com", kTestFile);
        // Quoted, and in lower case while the folder on disk is "Outside". The quotes are dropped,
        // and the label below shows the real folder was found.
        w.form->scans().txtstart()->setText("\"C:\\outside\"");
        QCOMPARE(w.control<QTreeWidget>("view3")->topLevelItemCount(), 1);
        // Once the scan starts, the field is emptied.
        QVERIFY(w.form->scans().txtstart()->text().isEmpty());
        QCOMPARE(w.control<QLabel>("lblFolder")->text(),
                 "Folder to be scanned : " + QString::fromStdString((w.temp.path() / "Outside").string()));
    }
};

// Builds the test program's main, which runs every ScanPagesTest case.
NORVANE_WINDOW_TEST_MAIN(ScanPagesTest)
#include "scan_pages_test.moc"
