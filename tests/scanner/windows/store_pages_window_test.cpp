// The Quarantine page (Frame5) and the Recent scan page (Frame8), driven by
// their controls' names over a temporary application folder.

#include "controls/message_box.h"
#include "scanner/response/history.h"
#include "scanner/response/quarantine.h"
#include "scanner/windows/main_window/history_page.h"
#include "scanner/windows/main_window/quarantine_page.h"
#include "scanner/windows/shown_path.h"
#include "support/file_contents.h"
#include "support/window_test_main.h"

#include "controls/message_box.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;
using testing_support::contentOf;

namespace {

class StorePagesWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh temporary folder; drive C: maps onto it and NORVANE_APP_DIR names its
    // app folder, so a "C:\app" path and the pages' record files all land inside the temporary
    // folder.
    void init()
    {
        temp_ = std::make_unique<testing_support::TempFolder>();
        fs::create_directories(temp_->path() / "app");
        drive_ = std::make_unique<testing_support::DriveC>(temp_->path());
        app_ =
            std::make_unique<testing_support::ScopedEnvironment>("NORVANE_APP_DIR", (temp_->path() / "app").string());
    }
    // Reset in reverse order of creation: the variable is restored and the drive mapping dropped
    // before the folder they point into is deleted.
    void cleanup()
    {
        app_.reset();
        drive_.reset();
        temp_.reset();
    }

    // For a tree the caption column lists the header texts joined by '|'.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Label27") << "Label27"
                                 << "QLabel"
                                 << "Quarantine";
        QTest::newRow("view4") << "view4"
                               << "QTreeWidget"
                               << "Threat file name|Quarantine Date|Threat file path";
        QTest::newRow("Command21") << "Command21"
                                   << "QPushButton"
                                   << "Restore";
        QTest::newRow("Command20") << "Command20"
                                   << "QPushButton"
                                   << "Delete selected file";
        QTest::newRow("Label29") << "Label29"
                                 << "QLabel"
                                 << "Recent scan history";
        QTest::newRow("view5") << "view5"
                               << "QTreeWidget"
                               << "Threat file name|Date|Threat file path";
        QTest::newRow("chameleonButton3") << "chameleonButton3"
                                          << "controls::ChameleonButton"
                                          << "Clear Scan History";
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, caption);
        // Both pages are built without a main window, and each name is looked up in the quarantine
        // page first, then in the history page.
        page::QuarantinePage quarantine;
        page::HistoryPage history;
        QWidget* control = quarantine.findChild<QWidget*>(name);
        if (!control)
            control = history.findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(QString(control->metaObject()->className()), className);
        QVERIFY(!control->accessibleName().isEmpty());
        QString text;
        if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
            QStringList headers;
            for (int column = 0; column < tree->columnCount(); ++column)
                headers << tree->headerItem()->text(column);
            text = headers.join('|');
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            text = label->text();
        } else {
            // Controls that are neither a tree nor a label are buttons in every row, so the cast
            // is taken as given.
            text = qobject_cast<QAbstractButton*>(control)->text();
        }
        QCOMPARE(text, caption);
    }

    void pathsAreShownAsTheyAreOnDisk_data()
    {
        // The expected text below the temporary root; "/" means the root itself.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownBelowDriveC");  // "" when shown as stored
        // Parts that exist on disk take their real case, here "me/Sub Dir/EICAR.COM"; a part that
        // is missing keeps its stored text, so "gone.exe" and "Old Dir\a.exe" stay as written.
        QTest::newRow("real case of each part") << "c:\\me\\sub dir\\eicar.com"
                                                << "/me/Sub Dir/EICAR.COM";
        QTest::newRow("a gone file keeps its stored name") << "c:\\ME\\SUB DIR\\gone.exe"
                                                           << "/me/Sub Dir/gone.exe";
        QTest::newRow("a gone folder keeps its stored parts") << "C:\\me\\Old Dir\\a.exe"
                                                              << "/me/Old Dir/a.exe";
        QTest::newRow("a trailing blank stays") << "c:\\me\\sub dir\\gone.exe "
                                                << "/me/Sub Dir/gone.exe ";
        QTest::newRow("the drive itself") << "c:\\"
                                          << "/";
        // Paths with no drive or with a drive other than C: are not mapped at all.
        QTest::newRow("no drive") << "eicar.com"
                                  << "";
        QTest::newRow("unknown drive") << "q:\\me\\eicar.com"
                                       << "";
    }
    void pathsAreShownAsTheyAreOnDisk()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shownBelowDriveC);
        // The file is written so each real part exists before the path is shown.
        temp_->write("me/Sub Dir/EICAR.COM", "x");
        const QString root = QString::fromStdString(temp_->path().string());
        // "c:\\" expects the root itself, while "eicar.com" expects the stored text back.
        const QString expected = shownBelowDriveC.isEmpty() ? stored
            : shownBelowDriveC == "/"                       ? root
                                                            : root + shownBelowDriveC;
        QCOMPARE(shown::path(stored.toStdString()), expected);
    }

    void storedPathsAreShownWithTheirRealCaseAndKeptAsStored()
    {
        temp_->write("me/Sub Dir/EICAR.COM", "x");
        // The history receives the path in lower case.
        QVERIFY(response::AppendHistory("eicar.com", "c:\\me\\sub dir\\eicar.com"));
        page::HistoryPage frame;
        frame.show();
        auto* row = frame.findChild<QTreeWidget*>("view5")->topLevelItem(0);
        // The page shows name and path with the case found on disk, while the record file keeps
        // the stored lower-case path ending in CRLF.
        QCOMPARE(row->text(0), QString("EICAR.COM"));
        QCOMPARE(row->text(2), QString::fromStdString((temp_->path() / "me/Sub Dir/EICAR.COM").string()));
        QVERIFY(contentOf(temp_->path() / "app/threatlog.sig").ends_with("|c:\\me\\sub dir\\eicar.com\r\n"));
    }

    void quarantinedFileIsRestoredFromThePage()
    {
        const std::string bytes = "MZ quarantined bytes";
        temp_->write("x/evil.exe", bytes);
        // Mode 0750 is set before quarantining so the restore can be checked to bring it back.
        fs::permissions(temp_->path() / "x/evil.exe", static_cast<fs::perms>(0750));
        response::QuarantineStore store("C:\\app");
        // QuarantineStore("C:\\app") resolves through the drive mapping to the temporary app
        // folder.
        QCOMPARE(store.QuarantineFile("evil.exe", "C:\\x\\evil.exe"), response::QuarantineResult::Quarantined);

        page::QuarantinePage frame;
        frame.show();
        auto* view4 = frame.findChild<QTreeWidget*>("view4");
        QCOMPARE(view4->topLevelItemCount(), 1);
        QCOMPARE(view4->topLevelItem(0)->text(2), QString::fromStdString((temp_->path() / "x/evil.exe").string()));
        auto* restore = frame.findChild<QPushButton*>("Command21");
        QVERIFY(restore->isEnabled());

        // Ticking column 0 marks the row for Restore.
        view4->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(restore, Qt::LeftButton);

        // Restore brings back bytes and mode, removes the row, and with the list empty disables
        // both Restore and Delete.
        QCOMPARE(contentOf(temp_->path() / "x/evil.exe"), bytes);
        QCOMPARE(fs::status(temp_->path() / "x/evil.exe").permissions(), static_cast<fs::perms>(0750));
        QCOMPARE(view4->topLevelItemCount(), 0);
        QVERIFY(!restore->isEnabled());
        QVERIFY(!frame.findChild<QPushButton*>("Command20")->isEnabled());
    }

    void aFileAtTheRestoredPathIsKeptUnlessTheUserKeepsBoth()
    {
        temp_->write("x/evil.exe", "quarantined");
        response::QuarantineStore store("C:\\app");
        QCOMPARE(store.QuarantineFile("evil.exe", "C:\\x\\evil.exe"), response::QuarantineResult::Quarantined);
        // Writing again after quarantining puts a different file at the restore path, so restoring
        // meets a clash.
        temp_->write("x/evil.exe", "new");
        page::QuarantinePage frame;
        frame.show();
        auto* view4 = frame.findChild<QTreeWidget*>("view4");
        auto* restore = frame.findChild<QPushButton*>("Command21");
        // Drains messages so only the clash question is counted.
        controls::MessageBoxHook::takeShown();

        // Unanswered, the question takes its default: cancel.
        view4->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(restore, Qt::LeftButton);
        std::vector<controls::MessageRequest> shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].icon, QMessageBox::Question);
        QCOMPARE(shown[0].text,
                 QString("Another file is now at the place this file is restored to:\nC:\\x\\evil.exe\n"
                         "Keep both? The restored file gets a free name beside it."));
        QCOMPARE(shown[0].yesText, QString("Keep both"));
        QCOMPARE(shown[0].noText, QString("Cancel"));
        QCOMPARE(shown[0].defaultButton, QMessageBox::No);
        QCOMPARE(contentOf(temp_->path() / "x/evil.exe"), std::string("new"));
        QCOMPARE(view4->topLevelItemCount(), 1);

        // Answering "Keep both" restores beside the newer file under "evil (2).exe", while the
        // file already there keeps "new".
        controls::MessageBoxHook::queueAnswer(QMessageBox::Yes);
        view4->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(restore, Qt::LeftButton);
        QCOMPARE(controls::MessageBoxHook::takeShown().size(), std::size_t{1});
        QCOMPARE(contentOf(temp_->path() / "x/evil.exe"), std::string("new"));
        QCOMPARE(contentOf(temp_->path() / "x/evil (2).exe"), std::string("quarantined"));
        QCOMPARE(view4->topLevelItemCount(), 0);
    }

    void historyIsShownAndCleared()
    {
        QVERIFY(response::AppendHistory("a.exe", "C:\\a.exe"));
        // The third argument becomes the row's tooltip.
        QVERIFY(response::AppendHistory("b.exe", "C:\\b.exe", "could not be deleted"));
        page::HistoryPage frame;
        frame.show();
        auto* view5 = frame.findChild<QTreeWidget*>("view5");
        QCOMPARE(view5->topLevelItemCount(), 2);
        QCOMPARE(view5->topLevelItem(1)->toolTip(0), QString("could not be deleted"));

        auto* clear = frame.findChild<QPushButton*>("chameleonButton3");
        controls::MessageBoxHook::takeShown();
        // Unanswered, the question takes its default: No.
        QTest::mouseClick(clear, Qt::LeftButton);
        // With No nothing is removed: both rows and the record file remain.
        QCOMPARE(view5->topLevelItemCount(), 2);
        QVERIFY(fs::exists(temp_->path() / "app/threatlog.sig"));
        controls::MessageBoxHook::queueAnswer(QMessageBox::Yes);
        QTest::mouseClick(clear, Qt::LeftButton);
        // After Yes the rows and threatlog.sig are gone; both clicks asked the same Yes/No
        // question, so two messages are counted.
        QCOMPARE(view5->topLevelItemCount(), 0);
        QVERIFY(!fs::exists(temp_->path() / "app/threatlog.sig"));
        const auto asked = controls::MessageBoxHook::takeShown();
        QCOMPARE(asked.size(), std::size_t{2});
        QCOMPARE(asked[0].text, QString("Clear the whole scan history? This cannot be undone."));
        QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(frame.findChild<QLabel*>("lblHistoryStatus")->text(), QString("Scan history cleared."));
    }

    void quarantinedFilesAreDeletedOnlyOnceTheUserSaysYes()
    {
        temp_->write("x/a.exe", "a");
        temp_->write("x/b.exe", "b");
        response::QuarantineStore store("C:\\app");
        QCOMPARE(store.QuarantineFile("a.exe", "C:\\x\\a.exe"), response::QuarantineResult::Quarantined);
        QCOMPARE(store.QuarantineFile("b.exe", "C:\\x\\b.exe"), response::QuarantineResult::Quarantined);
        page::QuarantinePage frame;
        frame.show();
        auto* view4 = frame.findChild<QTreeWidget*>("view4");
        auto* status = frame.findChild<QLabel*>("lblQuarantineStatus");
        // Both rows are ticked before either click, so the No below must leave both in the store.
        view4->topLevelItem(0)->setCheckState(0, Qt::Checked);
        view4->topLevelItem(1)->setCheckState(0, Qt::Checked);
        controls::MessageBoxHook::takeShown();

        controls::MessageBoxHook::queueAnswer(QMessageBox::No);
        QTest::mouseClick(frame.findChild<QPushButton*>("Command20"), Qt::LeftButton);
        // After No the store still holds both entries and the status line stays empty.
        QCOMPARE(store.load().size(), std::size_t{2});
        QVERIFY(status->text().isEmpty());

        controls::MessageBoxHook::queueAnswer(QMessageBox::Yes);
        QTest::mouseClick(frame.findChild<QPushButton*>("Command20"), Qt::LeftButton);
        // After Yes every ticked entry and its .qrt file under app/qrnt is removed, and the status
        // counts 2.
        QVERIFY(store.load().empty());
        QVERIFY(!fs::exists(temp_->path() / "app/qrnt/a.exe.qrt"));
        QCOMPARE(status->text(), QString("Files deleted from the quarantine: 2"));
        const auto asked = controls::MessageBoxHook::takeShown();
        QCOMPARE(asked.size(), std::size_t{2});
        QCOMPARE(asked[1].text,
                 QString("Delete the ticked files from the quarantine? They cannot be restored afterwards."));

        // The next visit starts with an empty status line.
        frame.hide();
        frame.show();
        QVERIFY(status->text().isEmpty());
    }

    void aLongListArrivesInSlicesWithTheEventLoopRunningBetween()
    {
        // Each history line is name|date|path and each quarantine index line adds the stored .qrt
        // name, so both pages read the same 1000 names.
        const int total = 1000;
        const int slice = static_cast<int>(page::RecordList::kRowsPerSlice);
        std::string history, index;
        for (int i = 0; i < total; ++i) {
            const std::string name = "t" + std::to_string(i) + ".exe";
            history += name + "|1/1/26|C:\\" + name + "\r\n";
            index += name + "|1/1/26|C:\\" + name + "|" + name + ".qrt\r\n";
        }
        temp_->write("app/threatlog.sig", history);
        temp_->write("app/qrntfiles.sig", index);
        page::HistoryPage historyFrame;
        page::QuarantinePage quarantineFrame;
        for (QTreeWidget* tree :
             {historyFrame.findChild<QTreeWidget*>("view5"), quarantineFrame.findChild<QTreeWidget*>("view4")}) {
            // For these parentless pages window() returns the page that holds the tree.
            QWidget* frame = tree->window();
            std::vector<int> insertions;
            // rowsInserted fires once per batch of rows added, so the list records each slice's
            // size.
            const QMetaObject::Connection counting = connect(
                tree->model(), &QAbstractItemModel::rowsInserted, tree,
                [&insertions](const QModelIndex&, int first, int last) { insertions.push_back(last - first + 1); });
            frame->show();
            // The first slice is there at once; an event posted now runs
            // before the last slice is in.
            QCOMPARE(tree->topLevelItemCount(), slice);
            int rowsWhenAnEventRan = -1;
            // A zero-delay event posted after the first slice runs during the wait below; it must
            // see at least one slice and fewer than all 1000 rows, so rows keep arriving after the
            // event loop has run.
            QTimer::singleShot(0, tree, [&] { rowsWhenAnEventRan = tree->topLevelItemCount(); });
            QTRY_COMPARE(tree->topLevelItemCount(), total);
            QVERIFY(rowsWhenAnEventRan >= slice && rowsWhenAnEventRan < total);
            // The last three batches are two full slices and a remainder, which holds only when
            // 1000 rows take exactly four slices: kRowsPerSlice from 250 to 333, e.g. 300 gives
            // 300, 300, 300, 100.
            QCOMPARE(std::vector<int>(insertions.end() - 3, insertions.end()),
                     (std::vector<int>{slice, slice, total - 3 * slice}));
            QCOMPARE(tree->topLevelItem(total - 1)->text(0), QString("t999.exe"));
            QCOMPARE(tree->topLevelItem(total - 1)->text(2), shown::path("C:\\t999.exe"));
            // The lambda refers to this loop's insertions, so the connection is cut before that
            // vector goes out of scope.
            disconnect(counting);
            // Hiding lets the history page be shown again below, starting a fresh load.
            frame->hide();
        }
        // Rows still waiting when the list is loaded again never arrive.
        historyFrame.show();
        // The Yes is queued before the click, so the clear question is answered at once.
        controls::MessageBoxHook::queueAnswer(QMessageBox::Yes);
        QTest::mouseClick(historyFrame.findChild<QPushButton*>("chameleonButton3"), Qt::LeftButton);
        int rowsAfterClear = -1;
        // This zero-delay event is posted after the clear; QTRY_VERIFY waits until it has run, and
        // by then the tree must still be empty.
        QTimer::singleShot(0, &historyFrame, [&] {
            rowsAfterClear = historyFrame.findChild<QTreeWidget*>("view5")->topLevelItemCount();
        });
        QTRY_VERIFY(rowsAfterClear >= 0);
        QCOMPARE(rowsAfterClear, 0);
    }

    void aHistoryPastItsCapIsRefusedWithAMessage()
    {
        controls::MessageBoxHook::takeShown();
        temp_->write("app/threatlog.sig", "a.exe|1/1/26|C:\\a.exe\r\n");
        // resize_file pads the one real line to one byte past kMaxRecordFileBytes, so the size
        // alone trips the cap.
        fs::resize_file(temp_->path() / "app/threatlog.sig", response::kMaxRecordFileBytes + 1);
        page::HistoryPage frame;
        frame.show();
        // The page shows no rows and one warning naming the file by its C: path.
        QCOMPARE(frame.findChild<QTreeWidget*>("view5")->topLevelItemCount(), 0);
        auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].icon, QMessageBox::Warning);
        QCOMPARE(shown[0].text, QString("C:\\app\\threatlog.sig was not read: it is larger than 16 MB."));
    }

private:
    // Held by pointer so init can build and cleanup destroy them anew for each test.
    std::unique_ptr<testing_support::TempFolder> temp_;
    std::unique_ptr<testing_support::DriveC> drive_;
    std::unique_ptr<testing_support::ScopedEnvironment> app_;
};

}  // namespace

// Supplies the test program's main for this class; the .moc include builds the meta-object code
// Q_OBJECT needs here.
NORVANE_WINDOW_TEST_MAIN(StorePagesWindowTest)
#include "store_pages_window_test.moc"
