// The scan, results and folder pages of the main window, driven by their
// control names on the offscreen platform.

#include "platform/processes.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/form6/form6.h"
#include "scanner/windows/form6/frame13.h"
#include "scanner/windows/form6/scan_controller.h"
#include "support/digest_text.h"
#include "support/window_test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTreeWidget>

#include <fstream>

namespace fs = std::filesystem;
using testing_support::DriveC;
using testing_support::hexDigest;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

const std::string kTestFile = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// A main window over drive C: in a temporary folder, with the delivered
// language files and no vendor server to reach (every scan runs offline).
struct Window {
    Window()
        : drive(temp.path()), vendor("NORVANE_VENDOR_HOST", "127.0.0.1:1"),
          appFolder("NORVANE_APP_DIR", std::getenv("NORVANE_APP_BIN"))
    {
        state.lists.threatSigs.assign(hexDigest(kTestFile));
        form = std::make_unique<Form6>(state);
        form->show();
    }
    template <class T = QWidget>
    T* control(const char* name) const
    {
        T* found = form->findChild<T*>(name);
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    void click(const char* name) const { control<QAbstractButton>(name)->click(); }
    void clickLabel(const char* name) const { QTest::mouseClick(control<QLabel>(name), Qt::LeftButton); }

    TempFolder temp;
    DriveC drive;
    ScopedEnvironment vendor;
    ScopedEnvironment appFolder;
    startup::ScannerState state;
    std::unique_ptr<Form6> form;
};

}  // namespace

class ScanPagesTest : public QObject {
    Q_OBJECT

private slots:
    void customScanShowsTheTestFileWithItsDigest()
    {
        Window w;
        w.temp.write("Data/eicar.com", kTestFile);
        w.temp.write("Data/clean.txt", "not a program");
        w.click("FreeLink6");
        QVERIFY(w.control("Frame13")->isVisible());
        QVERIFY(!w.control("chameleonButton7")->isEnabled());
        emit w.form->frame13()->startScanning("C:\\Data");

        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 1);
        QCOMPARE(view3->topLevelItem(0)->text(0), QString("eicar.com"));
        QCOMPARE(view3->topLevelItem(0)->text(1), QString("c:\\data\\eicar.com"));
        QCOMPARE(view3->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(w.form->scans().loop().List7, std::vector<std::string>{hexDigest(kTestFile)});
        QCOMPARE(w.control<QLabel>("lblCount_3")->text(), QString("1"));
        QCOMPARE(w.control<QLabel>("Label2")->text(), QString("Scan completed."));
        QVERIFY(!w.control("cmdPause")->isEnabled());
    }

    void areaLabelsOpenTheResultsOnlyWhenPausedWithACount()
    {
        Window w;
        w.temp.write("Clean/a.exe", "a");
        w.click("FreeLink6");
        emit w.form->frame13()->startScanning("C:\\Clean");
        w.clickLabel("Label60_1");
        QVERIFY(!w.control("Frame2")->isVisible());  // no threat counted

        w.temp.write("Data/eicar.com", kTestFile);
        w.click("FreeLink6");
        bool clickedWhileRunning = false;
        connect(w.control<QTreeWidget>("view3")->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            clickedWhileRunning = true;
            w.clickLabel("Label60_1");
            QVERIFY(!w.control("Frame2")->isVisible());  // running, not paused
        });
        emit w.form->frame13()->startScanning("C:\\Data");
        QVERIFY(clickedWhileRunning);
        w.clickLabel("lblCount_3");
        QVERIFY(w.control("Frame2")->isVisible());
        QVERIFY(!w.control("Frame1")->isVisible());
    }

    void quickScanFindsAListedCopyOfTheTestsOwnChild()
    {
        Window w;
        const fs::path copy = w.temp.path() / "prog" / "sleeper.exe";
        fs::create_directories(copy.parent_path());
        fs::copy_file("/bin/sleep", copy);
        std::ifstream in(copy, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        w.state.lists.threatSigs.assign(hexDigest(content));

        QProcess child;
        child.start(QString::fromStdString(copy.native()), {"60"});
        QVERIFY(child.waitForStarted());
        // Only the child is listed: a /proc of its own entry.
        TempFolder proc;
        fs::create_directory_symlink("/proc/" + std::to_string(child.processId()),
                                     proc.path() / std::to_string(child.processId()));
        ScopedEnvironment root("NORVANE_PROC_ROOT", proc.path().string());

        w.click("FreeLink4");
        child.kill();
        child.waitForFinished();
        auto* view3 = w.control<QTreeWidget>("view3");
        QCOMPARE(view3->topLevelItemCount(), 1);
        QCOMPARE(view3->topLevelItem(0)->text(1), QString("C:\\prog\\sleeper.exe"));
        QCOMPARE(w.control<QLabel>("lblCount_0")->text(), QString("1"));
    }

    void aFolderFromOutsideIsScannedAndTheFieldEmptied()
    {
        Window w;
        w.temp.write("Outside/eicar.com", kTestFile);
        w.form->scans().txtstart()->setText("\"C:\\Outside\"");
        QCOMPARE(w.control<QTreeWidget>("view3")->topLevelItemCount(), 1);
        QVERIFY(w.form->scans().txtstart()->text().isEmpty());
        QCOMPARE(w.control<QLabel>("lblFolder")->text(), QString("Folder to be scanned : C:\\Outside"));
    }
};

NORVANE_WINDOW_TEST_MAIN(ScanPagesTest)
#include "scan_pages_test.moc"
