// "Check update Now" on the settings page, clicked as a person would,
// against the test vendor server: the progress bar while it runs, the new
// pieces answering at once, Label30, and the messages.

#include "controls/message_box.h"
#include "platform/files.h"
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/update/database_update.h"
#include "scanner/windows/main_window/main_window.h"
#include "support/delivered_app_folder.h"
#include "support/digest_text.h"
#include "support/enciphered_list.h"
#include "support/scoped_environment.h"
#include "support/temp_registry.h"
#include "support/vendor_server.h"
#include "support/window_test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

#include <memory>

namespace {

using testing_support::enciphered;

// Members are built in declaration order: the registry, the application folder and the server come
// first, then NORVANE_VENDOR_HOST points the updater at the server before the state and window
// exist. They are destroyed in reverse, so the window goes first.
struct Fixture {
    Fixture()
    {
        // A truthy result from loadLists aborts the whole run, because no test here means anything
        // without the delivered lists.
        if (datafiles::loadLists(platform::applicationFolder(), state.lists))
            qFatal("the delivered lists do not load");
        window = std::make_unique<MainWindow>(state);
        window->load(callouts);
        window->show();
        // FreeLink7 is clicked before any test clicks FreeLink15.
        click("FreeLink7");
    }
    template <class T = QWidget>
    T* control(const char* name) const
    {
        return window->findChild<T*>(name);
    }
    void click(const char* name) const
    {
        auto* button = control<QAbstractButton>(name);
        // The click lands 8 pixels from the left at mid height, not at the centre.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    testing_support::TempRegistry registry;
    testing_support::DeliveredAppFolder app;
    testing_support::VendorServer server;
    testing_support::ScopedEnvironment host{"NORVANE_VENDOR_HOST", server.host()};
    startup::ScannerState state;
    startup::StartupCallouts callouts;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

class UpdateWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Boxes recorded before the test are discarded so each test counts only its own.
    void init() { controls::MessageBoxHook::takeShown(); }

    // The published list "0|1" offers one piece holding one digest line. click() returns only
    // after the check has finished, so the checks after it see the outcome, while the observer
    // records what held during the run.
    void newPiecesShowProgressAndAnswerAtOnce()
    {
        Fixture f;
        const std::string threat = testing_support::hexDigest("a file listed by the update");
        f.server.publish("/updates3.txt", {"0|1"});
        f.server.publish("/update/1-datav.zip", {enciphered(threat + "\r\n")});
        QCOMPARE(engine::sigverdict(f.state.lists, threat), engine::Verdict::Unknown);
        auto* bar = f.control<QProgressBar>("pbar1");
        QVERIFY(!bar->isVisible());
        QSignalSpy values(bar, &QProgressBar::valueChanged);
        // Seen each time the bar moves while the check runs (a timer could
        // fire only after the check, or not before this test ended).
        bool barShown = false;
        bool buttonDisabled = false;
        QObject observer;
        QObject::connect(bar, &QProgressBar::valueChanged, &observer, [&] {
            barShown = barShown || bar->isVisible();
            buttonDisabled = buttonDisabled || !f.control("FreeLink15")->isEnabled();
        });

        f.click("FreeLink15");

        QVERIFY(barShown);
        QVERIFY(buttonDisabled);
        QVERIFY(!values.isEmpty());
        // The last value the bar reported must be 100, a full bar.
        QCOMPARE(values.last().at(0).toInt(), 100);
        QVERIFY(!bar->isVisible());
        QVERIFY(f.control("FreeLink15")->isEnabled());
        QVERIFY(controls::MessageBoxHook::takeShown().empty());
        // The new digest must be a threat right after the click, without a restart. updateNoticed,
        // the flag the threat pop-up reads, is also set.
        QCOMPARE(engine::sigverdict(f.state.lists, threat), engine::Verdict::Threat);
        QVERIFY(f.state.updateNoticed);
        // The LastUpdate setting must equal update::lastUpdateDate(), and Label30 must show the
        // same text.
        const QString date = QString::fromStdString(shell::readSetting(shell::Setting::LastUpdate));
        QCOMPARE(date, QString::fromStdString(update::lastUpdateDate()));
        QCOMPARE(f.control<QLabel>("Label30")->text(), date);
    }

    // By keyboard: the focus waits on the bar while the link is disabled,
    // never on the privacy link, and comes back to the link.
    void theFocusWaitsOnTheBarAndComesBack()
    {
        Fixture f;
        f.server.publish("/updates3.txt", {"0|1"});
        f.server.publish("/update/1-datav.zip", {enciphered(testing_support::hexDigest("listed") + "\r\n")});
        // The window is made active so that focus changes are real.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        auto* link = f.control("FreeLink15");
        link->setFocus(Qt::TabFocusReason);
        QStringList focusedWhileRunning;
        QObject observer;
        QObject::connect(f.control<QProgressBar>("pbar1"), &QProgressBar::valueChanged, &observer, [&] {
            QWidget* focused = QApplication::focusWidget();
            focusedWhileRunning << (focused ? focused->objectName() : QString("nothing"));
        });

        QTest::keyClick(link, Qt::Key_Return);
        // Return clicks the link only later, so QTRY waits for updateNoticed to show that the
        // check has run.
        QTRY_VERIFY(f.state.updateNoticed);  // Enter clicks the link a moment later, as a click shows

        QVERIFY(!focusedWhileRunning.isEmpty());
        QVERIFY2(!focusedWhileRunning.contains("FreeLink1"), qPrintable(focusedWhileRunning.join(' ')));
        // The focus seen at the last move of the bar must be pbar1, and once the check ends it
        // must be back on the link.
        QCOMPARE(focusedWhileRunning.last(), QString("pbar1"));
        QCOMPARE(QApplication::focusWidget(), link);
    }

    // Cancel shows only while a check runs; a click stops the check after
    // the piece in hand, keeping those applied, and says so.
    void cancelStopsARunningCheck()
    {
        // The list offers 10000 pieces, and publishFrom answers any path with two digest lines
        // built from that path plus "-". The check at the end expects the digest of
        // "/update/1-datav.zip-1" among the first piece's lines.
        Fixture f;
        f.server.publish("/updates3.txt", {"0|10000"});
        f.server.publishFrom([](const std::string& path) -> std::optional<testing_support::PublishedFile> {
            return testing_support::PublishedFile{enciphered(testing_support::digestLines(path + "-", 2))};
        });
        auto* cancel = f.control<QAbstractButton>("cmdCancelUpdate");
        QVERIFY(!cancel->isVisible());
        QCOMPARE(cancel->text(), QString("Cancel"));
        QCOMPARE(cancel->accessibleName(), QString("Cancel the database update"));
        auto* bar = f.control<QProgressBar>("pbar1");
        int fullBars = 0;
        bool shownWhileRunning = false;
        QObject observer;
        // The third piece fetched whole, Cancel is clicked.
        QObject::connect(bar, &QProgressBar::valueChanged, &observer, [&](int value) {
            if (value != 100 || ++fullBars != 3)
                return;
            shownWhileRunning = cancel->isVisible() && cancel->isEnabled();
            QTest::mouseClick(cancel, Qt::LeftButton);
            QVERIFY(!cancel->isEnabled());
        });

        f.click("FreeLink15");

        QVERIFY(shownWhileRunning);
        QVERIFY(!cancel->isVisible());
        QVERIFY(f.control("FreeLink15")->isEnabled());
        const std::vector<std::string> requests = f.server.updateRequests();
        // The check must stop within a few requests, even though 10000 pieces were listed.
        QVERIFY2(requests.size() <= 5, std::to_string(requests.size()).c_str());
        auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t(1));
        QVERIFY2(shown[0].text.startsWith(QString::fromStdString(shell::windowTextOrEnglish("331"))),
                 qPrintable(shown[0].text));
        // One box must start with the text for key 331 and report the cancellation. The first
        // piece, applied before the cancel, must still leave its digest a threat.
        QVERIFY2(shown[0].text.contains("The check was cancelled. Applied: 0|"), qPrintable(shown[0].text));
        QVERIFY(f.state.updateNoticed);
        QCOMPARE(engine::sigverdict(f.state.lists, testing_support::hexDigest("/update/1-datav.zip-1")),
                 engine::Verdict::Threat);
    }

    // The up-to-date message has no icon, while the server-down message is the text for key 330
    // with a warning icon.
    void messages_data()
    {
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("up to date") << false << "Anti Malware databasees are up to date" << int(QMessageBox::NoIcon);
        QTest::newRow("server down") << true << QString::fromStdString(shell::windowTextOrEnglish("330"))
                                     << int(QMessageBox::Warning);
    }

    void messages()
    {
        QFETCH(bool, serverDown);
        QFETCH(QString, text);
        QFETCH(int, icon);
        Fixture f;
        // Removing liveupdate3.txt and publishing "0|0" leaves nothing to fetch.
        f.app.remove("liveupdate3.txt");
        f.server.publish("/updates3.txt", {"0|0"});
        if (serverDown)
            f.server.stop();

        f.click("FreeLink15");

        auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].text, text);
        QCOMPARE(int(shown[0].icon), icon);
        // In both rows, LastUpdate stays empty and updateNoticed stays false. The bar is hidden
        // and the link re-enabled.
        QCOMPARE(shell::readSetting(shell::Setting::LastUpdate), std::string());
        QVERIFY(!f.state.updateNoticed);
        QVERIFY(!f.control("pbar1")->isVisible());
        QVERIFY(f.control("FreeLink15")->isEnabled());
    }
};

NORVANE_WINDOW_TEST_MAIN(UpdateWindowTest)
#include "update_window_test.moc"
