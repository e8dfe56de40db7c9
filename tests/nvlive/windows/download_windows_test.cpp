// The download page with its header window and "file exists" dialog: the
// controls by their names, the progress drawing, and a real download from
// nginx shown on the page.

#include "nvlive/windows/download_page.h"
#include "nvlive/windows/file_exists_dialog.h"
#include "nvlive/windows/header_window.h"
#include "nvlive/windows/progress_picture.h"

#include "support/file_contents.h"
#include "support/nginx_server.h"
#include "support/window_test_main.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

// The declaration lets QSignalSpy store TransferOutcome arguments. It works together with
// qRegisterMetaType in the download test.
Q_DECLARE_METATYPE(nvlive::TransferOutcome)

class DownloadWindowsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a control's object name with its expected caption. The value labels are
    // expected to start empty.
    void pageControls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("size") << "lblSizeCaption"
                              << "Total Size:";
        QTest::newRow("received") << "lblRecieveCaption"
                                  << "Recieved Size:";
        QTest::newRow("speed") << "lblSpeedCaption"
                               << "Speed:";
        QTest::newRow("elapsed") << "lblElapsedCaption"
                                 << "Elapsed Time:";
        QTest::newRow("remaining") << "lblRemainingCaption"
                                   << "Time Remaining:";
        QTest::newRow("pause") << "cmdPause"
                               << "&Pause";
        QTest::newRow("stop") << "cmdStop"
                              << "&Stop";
        QTest::newRow("run") << "cmdRun"
                             << "&Run";
        for (const char* value : {"lblStatus", "lblSize", "lblRecieve", "lblSpeed", "lblElapsed", "lblRemaining"})
            QTest::newRow(value) << value << "";
    }
    // Each control is found by object name and must carry an accessible name. Buttons must show
    // their caption and start disabled and hidden, and labels must show exactly their caption.
    void pageControls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        nvlive::DownloadPage page;
        QWidget* control = page.findChild<QWidget*>(name);
        QVERIFY(control);
        QVERIFY(!control->accessibleName().isEmpty());
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), caption);
            QVERIFY(!button->isEnabled());
            QVERIFY(button->isHidden());
        }
        if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), caption);
    }

    // Both timers are already running after construction, at 1 ms and 1000 ms.
    void timersRunFromTheStart()
    {
        nvlive::DownloadPage page;
        auto* progress = page.findChild<QTimer*>("tmrUpdateProgress");
        auto* timeLeft = page.findChild<QTimer*>("tmrTimeLeft");
        QVERIFY(progress && timeLeft);
        QCOMPARE(progress->interval(), 1);
        QCOMPARE(timeLeft->interval(), 1000);
        QVERIFY(progress->isActive() && timeLeft->isActive());
    }

    void progressBoxCoversItsShare()
    {
        nvlive::DownloadPage page;
        page.show();
        auto* picture = page.findChild<nvlive::ProgressPicture*>("picDownloadProgress");
        QVERIFY(picture);
        // Drawing 40 fills the left share. Pixels two or three inside each edge show a filled left
        // and a white right.
        picture->draw(40);
        const QImage image = picture->grab().toImage();
        const QColor left = image.pixelColor(2, 2);
        const QColor right = image.pixelColor(image.width() - 3, 2);
        QCOMPARE(right, QColor(Qt::white));
        QVERIFY(left != right);
        // The percentage is also given as the accessible description.
        QCOMPARE(picture->accessibleDescription(), QString("40%"));
    }

    void existDialogAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        // Each button must make ask() return its own choice.
        QTest::newRow("overwrite") << "cmdOverwrite" << int(nvlive::ExistChoice::Overwrite);
        QTest::newRow("resume") << "cmdResume" << int(nvlive::ExistChoice::Resume);
        QTest::newRow("cancel") << "cmdCancel" << int(nvlive::ExistChoice::Cancel);
    }
    void existDialogAnswers()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        nvlive::FileExistsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("File Exists!"));
        QCOMPARE(dialog.findChild<QLabel*>("lblMessage")->text(),
                 QString("File Already Exists What Would You Like To Do?"));
        // ask() blocks until the dialog is answered, so the click is queued with a zero-delay
        // single shot. It then runs inside ask()'s event loop.
        QTimer::singleShot(0, &dialog,
                           [&] { QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton); });
        QCOMPARE(int(dialog.ask()), answer);
        // Answering also hides the dialog.
        QVERIFY(!dialog.isVisible());
    }

    void headerWindowShowsAndAppends()
    {
        nvlive::HeaderWindow header;
        QCOMPARE(header.windowTitle(), QString("Header & FTP Log"));
        header.show();
        header.setText("HTTP/1.1 200 OK");
        // appendText adds its text as given, with no separator, so the newline is part of the
        // argument.
        header.appendText("\nUSER anonymous");
        QCOMPARE(header.findChild<QPlainTextEdit*>("txtHeader")->toPlainText(),
                 QString("HTTP/1.1 200 OK\nUSER anonymous"));
        QTest::mouseClick(header.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        QVERIFY(!header.isVisible());
    }

    void pageShowsARealDownload()
    {
        if (!testing_support::NginxServer::available())
            QSKIP("nginx is not installed (scripts/install-deps)");
        testing_support::NginxServer nginx;
        QVERIFY(nginx.running());
        // The 150000 bytes should read as 150000 / 1024 = 146.48 KB.
        const std::string content(150'000, 'n');
        nginx.serve("page.bin", content);
        testing_support::TempFolder folder;
        const auto target = folder.path() / "page.bin";

        qRegisterMetaType<nvlive::TransferOutcome>();
        nvlive::DownloadPage page;
        page.show();
        // The spy is attached before start(), so no early finish can be missed.
        QSignalSpy finished(&page, &nvlive::DownloadPage::transferFinished);
        page.downloader().start(nginx.url("/page.bin"), target.string(), 150'000);
        // QTRY_COMPARE keeps processing events until one finish arrives or it times out.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(testing_support::contentOf(target), content);
        QVERIFY(page.headerWindow().text().starts_with("HTTP/1.1 200 OK"));
        // The progress timer's next tick shows the sizes; the status timer's
        // shows the end in place of the bar.
        QVERIFY(QMetaObject::invokeMethod(page.findChild<QTimer*>("tmrUpdateProgress"), "timeout"));
        // Invoking timeout emits the signal at once, without waiting for the interval.
        QCOMPARE(page.findChild<QLabel*>("lblRecieve")->text(), QString("146.48 KB"));
        QCOMPARE(page.findChild<QLabel*>("lblSize")->text(), QString("146.48 KB"));
        QVERIFY(QMetaObject::invokeMethod(page.findChild<QTimer*>("tmrTimeLeft"), "timeout"));
        QCOMPARE(page.findChild<QLabel*>("lblStatus")->text(), QString("Download Completed"));
        QVERIFY(page.findChild<QLabel*>("lblStatus")->isVisible());
        QVERIFY(!page.findChild<QWidget*>("picDownloadProgress")->isVisible());
        // The timer ticks do not emit the finish a second time.
        QCOMPARE(finished.count(), 1);
    }
};

// The macro supplies the main() that runs these slots.
NORVANE_WINDOW_TEST_MAIN(DownloadWindowsTest)
#include "download_windows_test.moc"
