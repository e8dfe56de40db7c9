// The main window used without a mouse and through a screen reader: the
// navigation entry that is lit, the tab chain of every page, Enter, Space and
// Escape, where the focus goes, the focus ring, and what the accessibility
// interfaces announce, in English and after a language change.

#include "controls/chameleon_button.h"
#include "controls/free_link.h"
#include "controls/message_box.h"
#include "nvlive/windows/file_exists_dialog.h"
#include "nvlive/windows/header_window.h"
#include "nvlive/windows/proxy_window.h"
#include "scanner/engine/scan_view.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/windows/main_window/folder_page.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/scan_controller.h"
#include "scanner/windows/splash_window.h"
#include "scanner/windows/threat_popup.h"
#include "support/caption_contrast.h"
#include "support/delivered_app_folder.h"
#include "support/digest_text.h"
#include "support/named_control.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/window_test_main.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTreeWidget>

#include <memory>

using testing_support::DeliveredAppFolder;
using testing_support::DriveC;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;
using testing_support::TempRegistry;

namespace {

// The standard antivirus test string. Window puts its hex digest into the threat signatures, so
// any file written with this content is what the scans here report as a threat, and any other
// content counts as clean.
const std::string kTestFile = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
// The navigation entries that can be lit. theLitEntryIsThePageShown requires the one named in its
// lit column to be checked and every other one unchecked, or all of them unchecked when that
// column is empty.
const QStringList kEntries{"FreeLink8", "FreeLink7", "FreeLink13", "FreeLink14", "FreeLink9"};

// A loaded, shown and active main window over drive C: in a temporary
// folder, with no vendor server to reach. Threat files are named
// "nvtest-...": the threat handler ends processes of that name only.
struct Window {
    Window() : drive(temp.path()), vendor("NORVANE_VENDOR_HOST", "127.0.0.1:1")
    {
        // Assigned before the window is built and loaded from state, so every scan that follows
        // matches files holding kTestFile.
        state.lists.threatSigs.assign(testing_support::hexDigest(kTestFile));
        form = std::make_unique<MainWindow>(state);
        form->load(callouts);
        form->show();
        form->activateWindow();
        // Key clicks go to the focus widget, so the window must be active before any test presses
        // keys. If the wait fails, QVERIFY records the failure and returns from the constructor
        // early.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    template <class T = QWidget>
    T* control(const QString& name) const
    {
        // The default type lets callers write control(name) for a plain widget and name a class
        // only when they need its interface.
        return testing_support::namedControl<T>(*form, name);
    }
    // Shows a page by passing the page widget found by name to showPage, without going through the
    // navigation entries.
    void show(const QString& page) const { form->showPage(control(page)); }
    // A custom scan of a folder of drive C:, to its end.
    void scan(const QString& folder) const
    {
        // FreeLink6 opens the folder page (Frame13), and emitting its startScanning signal starts
        // the scan directly without working the folder picker. For example, "Data" gives C:\Data,
        // the folder the tests wrote under the temporary drive.
        control<QAbstractButton>("FreeLink6")->click();
        emit form->folderPage()->startScanning("C:\\" + folder);
    }
    QString accessibleName(const QString& name) const
    {
        // Reads the name a screen reader announces through the control's accessibility interface,
        // so a name the interface builds itself, such as a count with its number, is what gets
        // compared.
        return QAccessible::queryAccessibleInterface(control<QObject>(name))->text(QAccessible::Name);
    }

    TempFolder temp;
    DriveC drive;
    ScopedEnvironment vendor;
    TempRegistry registry;
    DeliveredAppFolder app;
    startup::ScannerState state;
    startup::StartupCallouts callouts;
    // Declared last so it is destroyed first, before the state, registry and folders it was built
    // over.
    std::unique_ptr<MainWindow> form;
};

// The widgets a person works with; every one that shows must take the focus.
bool isControl(const QWidget* widget)
{
    // Header views are item views too but are left out, so column headers are not required in the
    // tab chain. FocusLabel is matched by its class name through inherits().
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget)
        || (qobject_cast<const QAbstractItemView*>(widget) && !qobject_cast<const QHeaderView*>(widget))
        || qobject_cast<const QLineEdit*>(widget) || widget->inherits("controls::FocusLabel");
}

// The controls Tab reaches from the focused one until it comes round again.
QList<QWidget*> tabChain(QWidget& window)
{
    QList<QWidget*> chain;
    QWidget* first = QApplication::focusWidget();
    // The walk ends when the focus is lost or after 200 entries, so a Tab cycle that never returns
    // to first cannot run forever.
    for (QWidget* focused = first; focused && chain.size() < 200;) {
        chain << focused;
        // Tab goes to the focused widget, and the new focus is read back from the application
        // rather than assumed.
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        // Reaching first again closes the circle. Focus moving into another window ends the walk
        // before any control outside this window is added.
        if (focused == first || focused->window() != &window)
            break;
    }
    return chain;
}

// How far the caption of control stands out from what lies behind it.
double captionContrast(QWidget& window, QWidget& control)
{
    // A FreeLink and a ChameleonButton report the box their caption is drawn in, and any other
    // control is measured over its whole rectangle. The button's box loses 3 pixels at the top and
    // bottom to keep out of its rounded corners.
    QRect box = control.rect();
    if (auto* link = qobject_cast<controls::FreeLink*>(&control))
        box = link->caption().box;
    else if (auto* button = qobject_cast<controls::ChameleonButton*>(&control))
        box = button->caption().box.adjusted(0, 3, 0, -3);  // inside the rounded face
    // The box is moved into window coordinates. It is then scaled because grab() returns device
    // pixels: at a ratio of 1.5, a box at (10, 20) of 40×12 becomes (15, 30) of 60×18.
    box.moveTopLeft(control.mapTo(&window, box.topLeft()));
    const qreal scale = window.devicePixelRatioF();
    QRect pixels(box.topLeft() * scale, box.size() * scale);
    return testing_support::sampleContrast(window.grab().toImage(), pixels).contrast;
}

}  // namespace

class WindowAccessTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test row. The result of takeShown is thrown away, so each row starts with
    // nothing left over from the one before.
    void init() { controls::MessageBoxHook::takeShown(); }

    // Each row names the control to click (or "scan"), the page that must then show, and the entry
    // that must be lit. For the live update row, FreeLink9 leaves the settings page from the
    // earlier FreeLink7 click on show, with FreeLink7 still lit.
    void theLitEntryIsThePageShown_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("lit");
        struct Row {
            const char* name;
            const char* action;
            const char* page;
            const char* lit;
        };
        for (Row row : std::initializer_list<Row>{
                 {"main page", "FreeLink8", "Frame4", "FreeLink8"},
                 {"settings again", "FreeLink7", "Frame7", "FreeLink7"},
                 {"quarantine", "FreeLink13", "Frame5", "FreeLink13"},
                 {"recent scan", "FreeLink14", "Frame8", "FreeLink14"},
                 {"schedule", "chameleonButton4", "Frame9", ""},
                 {"about", "FreeLink10", "Frame12", ""},
                 {"custom scan", "FreeLink6", "Frame13", ""},
                 {"live update, a program of its own", "FreeLink9", "Frame7", "FreeLink7"},
                 {"a scan", "scan", "Frame1", ""},
             })
            QTest::newRow(row.name) << QString(row.action) << QString(row.page) << QString(row.lit);
    }

    void theLitEntryIsThePageShown()
    {
        QFETCH(QString, action);
        QFETCH(QString, page);
        QFETCH(QString, lit);
        Window w;
        // Every row starts on the settings page with FreeLink7 lit, so a row expecting another
        // entry, or none, proves the action moved the light and did not merely add one.
        w.control<QAbstractButton>("FreeLink7")->click();
        // The "scan" row runs a real scan of one clean file, which must end on Frame1 with no
        // entry lit.
        if (action == "scan") {
            w.temp.write("Clean/a.exe", "a");
            w.scan("Clean");
        } else {
            w.control<QAbstractButton>(action)->click();
        }
        QVERIFY(w.control(page)->isVisible());
        for (const QString& entry : kEntries)
            QVERIFY2(w.control<QAbstractButton>(entry)->isChecked() == (entry == lit), qPrintable(entry));
    }

    void navigationLooksDisabledDuringAScan()
    {
        Window w;
        // Disabled first, then enabled again, so the second pass shows the entries come back both
        // usable and readable.
        for (bool enabled : {false, true}) {
            w.form->scans().setNavigationEnabled(enabled);
            for (const char* name : {"FreeLink7", "FreeLink9", "FreeLink13", "FreeLink14", "chameleonButton4"}) {
                QWidget* entry = w.control(name);
                QCOMPARE(entry->isEnabled(), enabled);
                // Measured from the rendered pixels, so the check holds whatever colours the
                // disabled state is drawn with.
                const double contrast = captionContrast(*w.form, *entry);
                // Readable when it can be used; faint (below reading text) when not.
                QVERIFY2(enabled ? contrast >= testing_support::kReadableContrast
                                 : contrast < testing_support::kReadableContrast,
                         qPrintable(QString("%1 %2:1").arg(name).arg(contrast)));
            }
        }
    }

    void tabReachesEveryControlOfThePage_data()
    {
        QTest::addColumn<QString>("page");
        for (const char* page :
             {"Frame4", "Frame1", "Frame2", "Frame5", "Frame7", "Frame8", "Frame9", "Frame12", "Frame13"})
            QTest::newRow(page) << page;
    }

    void tabReachesEveryControlOfThePage()
    {
        QFETCH(QString, page);
        Window w;
        // Gives the results list an item, so the results page has a populated list to reach by
        // Tab.
        w.form->scans().addResultRow({"evil.exe", "C:\\evil.exe", engine::ThreatOutcome::Left});
        w.show(page);
        // Every walk starts at the main-page entry, so the navigation column and the shown page
        // are covered in one circle.
        w.control("FreeLink8")->setFocus();
        const QList<QWidget*> chain = tabChain(*w.form);
        // Each visible, enabled control must be in the chain, and each chain member must be
        // visible and enabled, so controls on hidden pages must never take Tab.
        for (QWidget* widget : w.form->findChildren<QWidget*>()) {
            if (widget->isVisible() && widget->isEnabled() && isControl(widget))
                QVERIFY2(chain.contains(widget), qPrintable(widget->objectName() + " is not in the tab chain"));
        }
        for (QWidget* widget : chain)
            QVERIFY2(widget->isVisible() && widget->isEnabled(), qPrintable(widget->objectName()));
    }

    void enterPressesTheFocusedControl_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        struct Row {
            const char* name;
            const char* page;
            const char* control;
        };
        for (Row row : std::initializer_list<Row>{
                 {"navigation entry", "Frame4", "FreeLink7"},
                 {"scan area of the main page", "Frame4", "FreeLink5"},
                 {"accent button", "Frame4", "chameleonButton4"},
                 {"banner picture", "Frame4", "Image17"},
                 {"results button", "Frame2", "Command22"},
                 {"history button", "Frame8", "chameleonButton3"},
                 {"folder page cancel", "Frame13", "chameleonButton8"},
             })
            QTest::newRow(row.name) << QString(row.page) << QString(row.control);
    }

    void enterPressesTheFocusedControl()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        Window w;
        w.show(page);
        auto* button = w.control<QAbstractButton>(name);
        // Pressed, not run: only the press is under test here.
        button->disconnect(SIGNAL(clicked(bool)));
        QSignalSpy pressed(button, &QAbstractButton::clicked);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        // Waits for the click in case it is emitted only after the event loop has run.
        QTRY_COMPARE(pressed.count(), 1);
    }

    void escapeLeavesTheFolderPage()
    {
        Window w;
        w.control<QAbstractButton>("FreeLink6")->click();
        QVERIFY(w.control("Frame13")->isVisible());
        // Escape goes to whatever holds the focus once the folder page opens, as it would for a
        // keyboard user.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(w.control("Frame4")->isVisible());
        QVERIFY(!w.control("Frame13")->isVisible());
    }

    void escapeClosesMenusAndMessageBoxes()
    {
        Window w;
        auto* menu = w.control<QMenu>("w_h");
        // The help menu opens at a point in main-window coordinates, and Escape must close it
        // without a mouse.
        menu->popup(w.form->mapToGlobal(QPoint(500, 44)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());

        // The cast gives both list elements the same flags type; without it, Ok is a plain enum
        // value and the initializer list could not deduce one type. The first box has only OK, the
        // second Yes and No with no Cancel.
        for (auto buttons : {QMessageBox::StandardButtons(QMessageBox::Ok), QMessageBox::Yes | QMessageBox::No}) {
            auto box = controls::makeMessageBox(w.form.get(), {QMessageBox::Question, "Title", "Text", buttons});
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
            QTest::keyClick(box.get(), Qt::Key_Escape);
            QTRY_VERIFY(!box->isVisible());
            // Escape closes the box without ever answering Yes, even when No is the only other
            // choice.
            QVERIFY(box->result() != QMessageBox::Yes);
        }
    }

    void scanAreaCountsOpenTheResultsFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void scanAreaCountsOpenTheResultsFromTheKeyboard()
    {
        QFETCH(int, key);
        Window w;
        w.temp.write("Data/nvtest-eicar.com", kTestFile);
        w.scan("Data");
        auto* count = w.control("lblCount_3");
        // The count must be reachable by Tab, not only by a mouse click, before Enter or Space is
        // tried on it.
        QVERIFY(count->focusPolicy() & Qt::TabFocus);
        count->setFocus();
        QTest::keyClick(count, Qt::Key(key));
        QVERIFY(w.control("Frame2")->isVisible());
        // The results list takes the focus the scan page gave up.
        QCOMPARE(QApplication::focusWidget(), w.control("view3"));
    }

    void theFocusLandsOnSomethingUsefulAfterAScan_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("focus");
        QTest::newRow("threat found") << QString::fromStdString(kTestFile) << "lblCount_3";
        QTest::newRow("clean") << QString("clean") << QString("cmdCancel");
    }

    void theFocusLandsOnSomethingUsefulAfterAScan()
    {
        QFETCH(QString, content);
        QFETCH(QString, focus);
        Window w;
        // Only the file's content differs between rows: the test string gives a threat, and
        // "clean" gives nothing to report.
        w.temp.write("Data/nvtest-file.com", content.toStdString());
        // The keyboard user starts the scan from the folder page.
        w.control<QAbstractButton>("FreeLink6")->click();
        // Enabled and focused by hand, so the focus sits on the folder page's start button when
        // the scan begins.
        w.control("chameleonButton7")->setEnabled(true);
        w.control("chameleonButton7")->setFocus();
        emit w.form->folderPage()->startScanning("C:\\Data");
        // Read straight after the emit: a threat leaves the focus on the count that opens the
        // results, and a clean scan leaves it on cmdCancel.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused == w.control(focus), qPrintable(focused ? focused->objectName() : "nothing"));
    }

    void theFocusRingShowsOnDarkAndLightBackgrounds_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        struct Row {
            const char* name;
            const char* page;
            const char* control;
        };
        for (Row row : std::initializer_list<Row>{
                 {"banner picture", "Frame4", "Image17"},
                 {"banner link", "Frame4", "FreeLink10"},
                 {"navigation entry", "Frame4", "FreeLink7"},
                 {"lit navigation entry", "Frame4", "FreeLink8"},
                 {"accent button on the navigation column", "Frame4", "chameleonButton4"},
                 {"scan area on the page", "Frame4", "FreeLink4"},
                 {"page link", "Frame12", "Label55"},
                 {"accent button on the page", "Frame13", "chameleonButton8"},
                 {"scan area count", "Frame1", "lblCount_0"},
                 {"push button", "Frame2", "Command22"},
                 {"tick box", "Frame7", "Check2"},
                 {"option", "Frame7", "Option1_1"},
                 {"drop-down list", "Frame7", "Combo1"},
                 {"results list", "Frame2", "view3"},
             })
            QTest::newRow(row.name) << QString(row.page) << QString(row.control);
    }

    void theFocusRingShowsOnDarkAndLightBackgrounds()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        Window w;
        w.show(page);
        QWidget* control = w.control(name);
        // Focus is parked on another control first, so the before image shows the control
        // unfocused. The grab reaches 2 pixels past each side to catch a ring drawn around the
        // control.
        w.control("FreeLink1")->setFocus();
        const QRect around(control->mapTo(w.form.get(), QPoint(0, 0)) - QPoint(2, 2), control->size() + QSize(4, 4));
        const QImage before = w.form->grab(around).toImage();
        // Tab is given as the reason because some styles draw the focus mark only for keyboard
        // focus.
        control->setFocus(Qt::TabFocusReason);
        const QImage after = w.form->grab(around).toImage();
        // The strongest change focus makes against what was there before.
        double strongest = 1;
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x)
                strongest = std::max(strongest, testing_support::contrastRatio(before.pixel(x, y), after.pixel(x, y)));
        }
        // A focus mark needs 3:1 against its surroundings.
        QVERIFY2(strongest >= 3, qPrintable(QString::number(strongest)));
    }

    void topLevelWindowsAreAnnouncedAsWindows()
    {
        Window w;
        // The main window must be announced as a window, with its product name as what a screen
        // reader speaks.
        QCOMPARE(QAccessible::queryAccessibleInterface(w.form.get())->role(), QAccessible::Window);
        QCOMPARE(QAccessible::queryAccessibleInterface(w.form.get())->text(QAccessible::Name),
                 QString("Norvane Anti MAlware Scanner"));
        SplashWindow splash;
        nvlive::ProxyWindow proxy;
        nvlive::HeaderWindow headers;
        startup::ScannerState state;
        // ShowThreatPopup returns a raw pointer, and the unique_ptr takes ownership so the pop-up
        // is deleted at the end of the test.
        std::unique_ptr<ThreatPopup> popup(
            ThreatPopup::ShowThreatPopup(state, {"nvtest-a.exe", "", "C:\\a.exe"}, true));
        QVERIFY(popup != nullptr);
        for (QWidget* window : std::initializer_list<QWidget*>{&splash, &proxy, &headers, popup.get()})
            QVERIFY2(QAccessible::queryAccessibleInterface(window)->role() == QAccessible::Window,
                     qPrintable(window->objectName()));
        nvlive::FileExistsDialog question;
        // The file-exists question is the one window that must be announced as a dialog.
        QCOMPARE(QAccessible::queryAccessibleInterface(&question)->role(), QAccessible::Dialog);
    }

    void aCountIsNamedWithItsNumberAndAStatusPictureWithItsMeaning()
    {
        Window w;
        w.temp.write("Data/nvtest-eicar.com", kTestFile);
        w.scan("Data");
        // A count is announced as a button whose name carries the scan type and the number, so a
        // screen reader hears the figure without seeing it.
        QCOMPARE(w.accessibleName("lblCount_3"), QString("Custom Scan threats: 1"));
        QCOMPARE(QAccessible::queryAccessibleInterface(w.control("lblCount_3"))->role(), QAccessible::Button);
        QCOMPARE(w.accessibleName("picStatus_3"), QString("Custom Scan: threat found"));

        // A second scan, now clean, must replace both names, so they are expected to follow each
        // scan.
        w.temp.write("Clean/a.exe", "a");
        w.scan("Clean");
        QCOMPARE(w.accessibleName("lblCount_3"), QString("Custom Scan threats: 0"));
        QCOMPARE(w.accessibleName("picStatus_3"), QString("Custom Scan: clean"));
    }

    void accessibleNamesFollowTheLanguage()
    {
        Window w;
        w.temp.write("Data/nvtest-eicar.com", kTestFile);
        w.scan("Data");
        // The English names are kept so each can be compared with what the same control announces
        // after the switch.
        const QStringList names{"lblCount_3", "picStatus_3", "Image9", "Image10", "Image17", "picStatus"};
        QStringList english;
        for (const QString& name : names)
            english << w.accessibleName(name);
        // Image18 opens the language panel and Label3_3 picks French in it.
        w.control<QAbstractButton>("Image18")->click();
        w.control<QAbstractButton>("Label3_3")->click();  // French
        for (int i = 0; i < names.size(); ++i) {
            const QString french = w.accessibleName(names[i]);
            QVERIFY2(!french.isEmpty() && french != english[i], qPrintable(names[i] + ": " + french));
        }
        // The count's name must begin with the translated caption shown in Label60_1 and still end
        // with the number 1 from the scan.
        QVERIFY2(w.accessibleName("lblCount_3").startsWith(w.control<QLabel>("Label60_1")->text()),
                 qPrintable(w.accessibleName("lblCount_3")));
        QVERIFY(w.accessibleName("lblCount_3").endsWith(" 1"));
    }
};

// Builds the test program's entry point for this class.
NORVANE_WINDOW_TEST_MAIN(WindowAccessTest)
#include "window_access_test.moc"
