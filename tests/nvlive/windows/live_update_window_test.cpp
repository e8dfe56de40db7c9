// frmMain, the LiveUpdate window: its controls by name, its menus, a whole
// run driven through its buttons against a real nginx, and every way of
// ending the program.

#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"
#include "nvlive/windows/checking_animation.h"
#include "nvlive/windows/live_update_window.h"

#include "support/file_contents.h"
#include "support/named_control.h"
#include "support/nginx_server.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/window_test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTreeWidget>

#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

// A vendor server and an application folder of the test's own, set for
// the window while it lives.
struct Vendor {
    // The constructor body runs after every member below is built, so the temporary root and both
    // environment variables already exist when the application folder is made here.
    Vendor()
    {
        fs::create_directory(app);
        // Writes a product record into the application folder; tests that need the case with no
        // record delete this file again before building the window.
        std::ofstream(app / "cup.txt") << "99\r\n0\r\n0\r\nx\r\nhttp://127.0.0.1:1/setup.exe\r\nsetup.exe\r\n1\r\n";
    }
    // Serves the catalogue text as updates.txt on the local nginx; build its lines with item
    // first, since item is what serves each file.
    void publish(const std::string& catalogue) const { nginx.serve("updates.txt", catalogue); }
    // Serves content under files/<exe> and returns one catalogue line with that URL, the file
    // name, the byte count of content, the display name and an "About <name>" text; for "second"
    // the count is 6.
    std::string item(const std::string& exe, const std::string& content, const std::string& name) const
    {
        nginx.serve("files/" + exe, content);
        return "1.0," + nginx.url("/files/" + exe) + "," + exe + "," + std::to_string(content.size()) + ",x," + name
            + ",About " + name + "\r\n";
    }

    // Members are built in declaration order and each later one uses an earlier one: app lies
    // inside root, appDir names app, and host needs the port nginx got. Destruction runs
    // backwards, so the variables are restored before the server and folder go.
    testing_support::TempFolder root;
    fs::path app = root.path() / "app";
    testing_support::ScopedEnvironment appDir{"NORVANE_APP_DIR", app.string()};
    testing_support::NginxServer nginx;
    testing_support::ScopedEnvironment host{"NORVANE_VENDOR_HOST", "127.0.0.1:" + std::to_string(nginx.port())};
};

// Finds a child by object name through namedControl, cast to T, or to QWidget when no type is
// given.
template <typename T = QWidget>
T* control(QWidget& window, const char* name)
{
    return testing_support::namedControl<T>(window, name);
}

// Presses and releases the left mouse button on the button found by name, so the click takes the
// same path as a user's.
void click(QWidget& window, const char* name)
{
    QTest::mouseClick(control<QAbstractButton>(window, name), Qt::LeftButton);
}

// Writes one value under the LiveUpdate settings key before a window reads it; a failing QVERIFY
// here returns from this helper only.
void saveSetting(std::string_view name, std::string_view value)
{
    QVERIFY(nvlive::RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, nvlive::kSettingsKey, name, value));
}

}  // namespace

class LiveUpdateWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Every test builds a Vendor, which starts nginx, so each one is skipped on a machine
        // without it.
        if (!testing_support::NginxServer::available())
            QSKIP("nginx is not installed (scripts/install-deps)");
        // Drops message boxes recorded by earlier tests, so takeShown calls later in a test see
        // only the boxes that test caused.
        controls::MessageBoxHook::takeShown();
    }

    // Rows with an empty caption only check that the named control exists and has an accessible
    // name; rows with a caption also compare a button's or a label's text.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("start checking") << "chameleonButton1"
                                        << "Start Checking for updates";
        QTest::newRow("options") << "chameleonButton4"
                                 << "Options";
        QTest::newRow("check version") << "Command1"
                                       << "check version";
        QTest::newRow("start downloading") << "chameleonButton2"
                                           << "Start Downloading";
        QTest::newRow("finish") << "chameleonButton3"
                                << "Finish";
        QTest::newRow("cancel") << "alabutton1"
                                << "Cancel";
        QTest::newRow("proxy setup") << "alabutton2"
                                     << "Proxy Setup";
        QTest::newRow("closing message") << "Label18"
                                         << "No updates Available";
        QTest::newRow("welcome") << "lblWelcome"
                                 << "Welcome to Norvane Anti Malware Scanner LiveUpdate";
        QTest::newRow("checking") << "lblChecking"
                                  << "Determining available updates";
        for (const char* name : {"View1", "View2", "Text5", "Label14", "Label15", "Bar1", "Label12", "Label19",
                                 "Animation1", "Image5", "Image6", "Image9", "Label9", "txtURL", "downloadPage"})
            QTest::newRow(name) << name << "";
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // Declared before the window, so its folder and environment are in place when the window
        // is built and are still there when the window is destroyed.
        Vendor vendor;
        nvlive::LiveUpdateWindow window;
        QCOMPARE(window.objectName(), QString("frmMain"));
        QCOMPARE(window.windowTitle(), QString("Norvane Anti malware Liveupdate"));
        QWidget* widget = window.findChild<QWidget*>(name);
        QVERIFY(widget);
        QVERIFY(!widget->accessibleName().isEmpty());
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !caption.isEmpty())
            QCOMPARE(button->text(), caption);
        if (auto* label = qobject_cast<QLabel*>(widget); label && !caption.isEmpty())
            QCOMPARE(label->text(), caption);
    }

    void startUpIsTopmostOnTheWelcomePageWithTheClipboardLocation()
    {
        Vendor vendor;
        // The spaces around the copied address check that txtURL shows it trimmed.
        QGuiApplication::clipboard()->setText("  http://mirror.invalid/tool.exe  ");
        nvlive::LiveUpdateWindow window;
        window.show();
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(QAccessible::queryAccessibleInterface(&window)->role(), QAccessible::Window);
        // Frame3 is the welcome page; the four other pages must start hidden.
        QVERIFY(control(window, "Frame3")->isVisible());
        for (const char* page : {"Frame2", "Frame1", "fraDownloadProgress", "Frame5"})
            QVERIFY2(!control(window, page)->isVisible(), page);
        QCOMPARE(control<QLineEdit>(window, "txtURL")->text(), QString("http://mirror.invalid/tool.exe"));
        // Emptied so the address does not reach a later test's window.
        QGuiApplication::clipboard()->clear();
    }

    void menus_data()
    {
        QTest::addColumn<QString>("proxyUse");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("proxy on") << "1" << true;
        // Only the exact value "1" ticks Proxy Server; "2" is stored but reads as no proxy.
        QTest::newRow("2 counts as no proxy") << "2" << false;
        QTest::newRow("proxy off") << "0" << false;
    }

    void menus()
    {
        QFETCH(QString, proxyUse);
        QFETCH(bool, ticked);
        Vendor vendor;
        saveSetting("Proxy Use", proxyUse.toStdString());
        nvlive::LiveUpdateWindow window;
        const std::pair<const char*, const char*> items[] = {
            {"mnuNewInstanceFile", "&New Instance"}, {"showheader", "&Show Header"},    {"mnuExit", "E&xit"},
            {"mnuSettingsProxy", "&Proxy Server"},   {"mnuftpoptions", "&Ftp Options"},
        };
        for (auto [name, caption] : items) {
            auto* action = window.findChild<QAction*>(name);
            QVERIFY2(action, name);
            QCOMPARE(action->text(), QString(caption));
        }
        auto* settings = window.findChild<QMenu*>("mnuSettings");
        QVERIFY(settings);
        // The tick is set when the menu is about to open, so the signal is emitted by hand instead
        // of opening the menu.
        emit settings->aboutToShow();
        QCOMPARE(window.findChild<QAction*>("mnuSettingsProxy")->isChecked(), ticked);
        // Puts "0" back so later tests start with no proxy in the shared settings store.
        saveSetting("Proxy Use", "0");
    }

    void aRunThroughTheButtons()
    {
        Vendor vendor;
        // 3000 bytes give the 2.93 KB checked below: 3000 / 1024 = 2.9297, shown with two
        // decimals.
        const std::string first(3000, 'a');
        vendor.publish(vendor.item("first.exe", first, "First") + vendor.item("second.exe", "second", "Second"));
        nvlive::LiveUpdateWindow window;
        window.show();
        QSignalSpy ended(&window, &nvlive::LiveUpdateWindow::programEnded);

        // Start Checking fetches the catalogue over HTTP, so the list page is awaited with
        // QTRY_VERIFY, which keeps the event loop running until the condition holds or the wait
        // times out.
        click(window, "chameleonButton1");
        QTRY_VERIFY(control(window, "Frame1")->isVisible());
        QVERIFY(!control(window, "Frame3")->isVisible());
        QVERIFY(!control<nvlive::CheckingAnimation>(window, "Animation1")->isPlaying());
        auto* list = control<QTreeWidget>(window, "View1");
        QCOMPARE(list->topLevelItemCount(), 2);
        // Only column 0, which carries the tick, stays visible; the file name sits in hidden
        // column 1.
        QCOMPARE(list->columnCount(), 6);
        for (int column = 1; column < 6; ++column)
            QVERIFY(list->isColumnHidden(column));
        QCOMPARE(list->topLevelItem(0)->text(1), QString("first.exe"));
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(control<QLabel>(window, "Label14")->text(), QString("2 updates selected"));

        // Unticking the second item leaves one to download.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        // The count and the size follow the untick at once, and Text5 now holds the second item's
        // About text.
        QCOMPARE(control<QLabel>(window, "Label14")->text(), QString("1 updates selected"));
        QCOMPARE(control<QLabel>(window, "Label15")->text(), QString("Total Size: 2.93 KB"));
        QCOMPARE(control<QPlainTextEdit>(window, "Text5")->toPlainText(), QString("About Second"));
        auto* downloads = control<QTreeWidget>(window, "View2");
        // View2 lists only the ticked item, the one that will be downloaded.
        QCOMPARE(downloads->topLevelItemCount(), 1);

        // The queued answer goes to the next message box the window shows.
        controls::MessageBoxHook::queueAnswer(QMessageBox::No);  // no new product version
        click(window, "chameleonButton2");
        QTRY_VERIFY(control(window, "Frame5")->isVisible());
        QCOMPARE(control<QLabel>(window, "Label18")->text(),
                 QString("Finished Updating Your Software\nFirst installed."));
        // The download list shows the size in the same KB form as Total Size.
        QCOMPARE(downloads->topLevelItem(0)->text(1), QString("2.93 KB"));
        auto* overall = control<QProgressBar>(window, "Bar1");
        QCOMPARE(overall->value(), overall->maximum());
        // Only the ticked file lands in the application folder, byte for byte.
        QCOMPARE(testing_support::contentOf(vendor.app / "first.exe"), first);
        QVERIFY(!fs::exists(vendor.app / "second.exe"));
        // After the run the window no longer stays on top and Cancel is hidden.
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!control(window, "alabutton1")->isVisible());

        // Finish ends the program: programEnded fires exactly once and the window hides.
        click(window, "chameleonButton3");
        QCOMPARE(ended.count(), 1);
        QVERIFY(!window.isVisible());
    }

    void threeTickedItemsOneFailingEndOnAClosingPageThatNamesThem()
    {
        Vendor vendor;
        fs::remove(vendor.app / "cup.txt");  // as delivered: no product record
        // Written by hand rather than with item, so nginx never serves missing.exe and its
        // download gets a not-found answer; the name carries markup on purpose.
        const std::string missing =
            "1.0," + vendor.nginx.url("/files/missing.exe") + ",missing.exe,100,x,<b>Missing</b>,Gone\r\n";
        vendor.publish(vendor.item("one.exe", "one", "One") + missing + vendor.item("three.exe", "three", "Three"));
        nvlive::LiveUpdateWindow window;
        window.show();
        QSignalSpy ended(&window, &nvlive::LiveUpdateWindow::programEnded);
        click(window, "chameleonButton1");
        QTRY_VERIFY(control(window, "Frame1")->isVisible());
        click(window, "chameleonButton2");
        QTRY_VERIFY(control(window, "Frame5")->isVisible());
        // The closing page stays up without ending the program until Finish is clicked.
        QCOMPARE(ended.count(), 0);
        auto* closing = control<QLabel>(window, "Label18");
        // The summary gives the failure count first, "1 of 3", then one line per item in catalogue
        // order.
        QCOMPARE(closing->text(),
                 QString("Finished Updating Your Software\n1 of 3 updates could not be installed.\n"
                         "One installed.\n<b>Missing</b> could not be downloaded: The file requested "
                         "was not found on the server!\nThree installed."));
        QCOMPARE(closing->textFormat(), Qt::PlainText);  // a catalogue's names are never markup
        QCOMPARE(testing_support::contentOf(vendor.app / "one.exe"), std::string("one"));
        QCOMPARE(testing_support::contentOf(vendor.app / "three.exe"), std::string("three"));
        // With no product record, no box shown during the run may claim the software is
        // up-to-date.
        for (const auto& shown : controls::MessageBoxHook::takeShown())
            QVERIFY2(!shown.text.contains("up-to-date"), qPrintable(shown.text));
    }

    void labelsAreAnnouncedByWhatTheyShow()
    {
        Vendor vendor;
        vendor.publish(vendor.item("one.exe", "one", "One"));
        nvlive::LiveUpdateWindow window;
        window.show();
        // Checks that a label has text and that accessibility tools get that same text as its
        // name.
        const auto announced = [&](const char* name) {
            auto* label = control<QLabel>(window, name);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
            QVERIFY(!label->text().isEmpty());
            QCOMPARE(accessible->text(QAccessible::Name), label->text());
        };
        announced("Label19");
        announced("Label18");
        click(window, "chameleonButton1");
        QTRY_VERIFY(control(window, "Frame1")->isVisible());
        for (const char* name : {"Label12", "Label14", "Label15"})
            announced(name);
        controls::MessageBoxHook::queueAnswer(QMessageBox::No);  // no new product version
        click(window, "chameleonButton2");
        QTRY_VERIFY(control(window, "Frame5")->isVisible());
        QCOMPARE(control<QLabel>(window, "Label18")->text(),
                 QString("Finished Updating Your Software\nOne installed."));
        // Checked again after Label18 changed, so the name follows the text rather than being
        // fixed when the label was built.
        announced("Label18");
    }

    // Cancel, the Image5 and Image9 pictures, the Exit menu item and closing the window itself.
    void everyWayOutEndsTheProgramOnce_data()
    {
        QTest::addColumn<QString>("how");
        for (const char* name : {"alabutton1", "Image5", "Image9", "mnuExit", "close"})
            QTest::newRow(name) << name;
    }

    void everyWayOutEndsTheProgramOnce()
    {
        QFETCH(QString, how);
        Vendor vendor;
        nvlive::LiveUpdateWindow window;
        window.show();
        QSignalSpy ended(&window, &nvlive::LiveUpdateWindow::programEnded);
        if (how == "mnuExit")
            window.findChild<QAction*>("mnuExit")->trigger();
        else if (how == "close")
            window.close();
        else
            click(window, how.toLatin1().constData());
        QCOMPARE(ended.count(), 1);
        QVERIFY(!window.isVisible());
        // A second close after the program ended must not emit programEnded again.
        window.close();
        QCOMPARE(ended.count(), 1);
    }

    void aServerThatIsDownIsReported()
    {
        Vendor vendor;
        // Set after Vendor's value, so while it lives the window is sent to port 1 on the local
        // machine, which this test treats as a server that is down.
        testing_support::ScopedEnvironment down("NORVANE_VENDOR_HOST", "127.0.0.1:1");
        nvlive::LiveUpdateWindow window;
        window.show();
        click(window, "chameleonButton1");
        QTRY_VERIFY(control(window, "Frame5")->isVisible());
        QVERIFY(control<QLabel>(window, "Label18")->text().contains("could not be reached"));
        const auto shown = controls::MessageBoxHook::takeShown();
        // Exactly one Critical box, naming the catalogue path that was requested.
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].icon, QMessageBox::Critical);
        QVERIFY(shown[0].text.contains("/updates.txt"));
        // The folder still holds only the record Vendor wrote, so nothing was downloaded.
        QCOMPARE(testing_support::folderNames(vendor.app), std::vector<std::string>{"cup.txt"});
    }

    void theProductCheckEndsTheProgramWhenUpToDate()
    {
        Vendor vendor;
        fs::remove(vendor.app / "cup.txt");
        nvlive::LiveUpdateWindow window;
        window.show();
        QSignalSpy ended(&window, &nvlive::LiveUpdateWindow::programEnded);
        // With no product record, Command1 shows its box and ends the program before click
        // returns, so no QTRY wait is needed.
        click(window, "Command1");
        const auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t{1});
        QCOMPARE(shown[0].text, QString("There is no updates your software is up-to-date"));
        QCOMPARE(shown[0].icon, QMessageBox::Information);
        QCOMPARE(ended.count(), 1);
    }

    void optionsDisableTheWindowUntilTheyClose_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("options") << "chameleonButton4";
        QTest::newRow("proxy setup") << "alabutton2";
    }

    // Options and Proxy Setup both open the same frmProxy window.
    void optionsDisableTheWindowUntilTheyClose()
    {
        QFETCH(QString, button);
        Vendor vendor;
        nvlive::LiveUpdateWindow window;
        window.show();
        click(window, button.toLatin1().constData());
        QWidget* proxy = nullptr;
        // The proxy window is looked up among the visible top-level widgets by its object name.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "frmProxy" && top->isVisible())
                proxy = top;
        QVERIFY(proxy);
        // frmMain stays disabled while the proxy window is open and is enabled again once it
        // closes.
        QVERIFY(!window.isEnabled());
        proxy->close();
        QVERIFY(window.isEnabled());
    }

    void theBannerPictureDragsTheWindow()
    {
        Vendor vendor;
        nvlive::LiveUpdateWindow window;
        window.show();
        // Waits until the window is on screen so that the move and the drag act on a real
        // position.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.move(100, 100);
        QWidget* picture = control(window, "Image6");
        QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(picture, QPoint(45, 30));
        QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(45, 30));
        // The drag goes from (5, 5) to (45, 30), a step of (40, 25), so the window moves from
        // (100, 100) to (140, 125).
        QCOMPARE(window.pos(), QPoint(140, 125));
    }
};

NORVANE_WINDOW_TEST_MAIN(LiveUpdateWindowTest)
#include "live_update_window_test.moc"
