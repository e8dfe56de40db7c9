// The threat pop-up (Form9), driven by its controls' names: what the
// threat policy and the update-notice flag make it offer and do, its links,
// and its slide above the desktop's bottom panel.

#include "controls/message_box.h"
#include "scanner/response/quarantine.h"
#include "scanner/shell/settings.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/threat_popup.h"
#include "support/delivered_app_folder.h"
#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/named_control.h"
#include "support/window_test_main.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <xcb/xcb.h>

namespace fs = std::filesystem;

namespace {

// The planted threat file holds these bytes, and digest() is taken from them too, so the signature
// handed to the pop-up, the one expected in Text1 and the line written to safe.sig all agree with
// the file on disk.
constexpr const char* kThreatBytes = "threat bytes";

// Each test function gets a new application folder, temp folder, drive mapping and scanner state
// from init(), and cleanup() tears them down again, so no policy, language or list change carries
// over between tests.
class ThreatPopupTest : public QObject {
    Q_OBJECT

private slots:
    // The temp folder comes before DriveC because DriveC is built on its path, and the threat is
    // written under bin so fileState() can find it at temp/bin, beside the C:\bin path that
    // threatPath() names. An empty ThreatFound is policy 0 in the policy rows, English makes the
    // captions comparable, and takeShown() discards boxes recorded earlier so each test sees only
    // its own.
    void init()
    {
        app_ = std::make_unique<testing_support::DeliveredAppFolder>();
        temp_ = std::make_unique<testing_support::TempFolder>();
        drive_ = std::make_unique<testing_support::DriveC>(temp_->path());
        temp_->write("bin/nvtest-popup.exe", kThreatBytes);
        state_ = std::make_unique<startup::ScannerState>();
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, ""));
        QVERIFY(shell::writeSetting(shell::Setting::Language, "english.ini"));
        controls::MessageBoxHook::takeShown();
    }
    // The pop-up is deleted first, then the members are released in the reverse of their creation,
    // so the drive mapping goes before the temp folder it points into.
    void cleanup()
    {
        if (ThreatPopup* popup = ThreatPopup::current())
            delete popup;
        state_.reset();
        drive_.reset();
        temp_.reset();
        app_.reset();
    }

    // label2 carries the file name, the first field that show() passes.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("label1") << "label1"
                                << "Threat Found";
        QTest::newRow("label2") << "label2"
                                << "nvtest-popup.exe";
        QTest::newRow("FreeLink2") << "FreeLink2"
                                   << "Delete this file";
        QTest::newRow("FreeLink3") << "FreeLink3"
                                   << "Quarantine this file";
        QTest::newRow("FreeLink4") << "FreeLink4"
                                   << "Leave this file";
        QTest::newRow("FreeLink5") << "FreeLink5"
                                   << "Mark this file as safe";
        QTest::newRow("FreeLink1") << "FreeLink1"
                                   << "Read More about this file";
        QTest::newRow("Label3") << "Label3"
                                << "This threat was removed, No further actions needed";
        QTest::newRow("Label4") << "Label4"
                                << "A new virus database found and have been updated";
    }
    // Every row also checks the form's name, title, close picture and window flags. Qt::Tool is
    // tested for equality because it shares its low bit with Qt::Window, so a bare mask would pass
    // for any window.
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        ThreatPopup* popup = show(true);
        QVERIFY(popup != nullptr);
        QCOMPARE(popup->objectName(), QString("Form9"));
        QCOMPARE(popup->windowTitle(), QString("Norvane Anti malware scanner"));
        // Both labels and link buttons are read through the generic "text" property, so one lookup
        // serves every row.
        QObject* control = popup->findChild<QObject*>(name);
        QVERIFY2(control != nullptr, qPrintable(name));
        QCOMPARE(control->property("text").toString(), caption);
        auto* close = popup->findChild<QWidget*>("Image1");
        QVERIFY(close != nullptr);
        QCOMPARE(close->accessibleName(), QString("Close"));
        QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(popup->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY((popup->windowFlags() & Qt::Tool) == Qt::Tool);
    }

    // A notification, not a program: on X11 the desktop is asked to leave
    // it out of its task list and pager, and Qt's own "above" stays. Run by
    // threat_popup_x11_test on a virtual X screen.
    void keptOutOfTheTaskList()
    {
        // nativeInterface returns null off X11, so the platform name and the pointer are both
        // checked before the connection is used.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (QGuiApplication::platformName() != "xcb" || x11 == nullptr)
            QSKIP("needs an X server: threat_popup_x11_test runs this on a virtual one");
        ThreatPopup* popup = show(true);
        QVERIFY(popup != nullptr);
        // Waiting until the window is exposed means it has been mapped before its _NET_WM_STATE
        // property is read.
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        const QStringList states = netWmStates(x11->connection(), static_cast<xcb_window_t>(popup->winId()));
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states.join(' ')));
        QVERIFY2(states.contains("_NET_WM_STATE_ABOVE"), qPrintable(states.join(' ')));
    }

    // What the X server shows of an Arabic pop-up: the links' text ends at
    // their right edge. Run by threat_popup_x11_test on a virtual X screen.
    void arabicLinksEndAtTheRightEdgeOnScreen()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs an X server: threat_popup_x11_test runs this on a virtual one");
        QVERIFY(shell::writeSetting(shell::Setting::Language, "arabic.ini"));
        ThreatPopup* popup = show(true);
        QVERIFY(popup != nullptr);
        // Timer1 is stopped so the slide cannot move the pop-up while the screen is grabbed, and
        // the move places it fully on screen.
        testing_support::namedControl<QTimer>(*popup, "Timer1")->stop();
        popup->move(50, 50);
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        const QRect link = testing_support::namedControl(*popup, "FreeLink4")->geometry();
        // Grabs the window and scans the link's rectangle column by column, keeping the largest x
        // that has any pixel darker than lightness 160, or -1 if none does. Points are scaled by
        // the image's device pixel ratio because the grab is in device pixels.
        auto rightmostInk = [popup, &link] {
            const QImage shown = popup->screen()->grabWindow(popup->winId()).toImage();
            int rightmost = -1;
            for (int x = link.left(); x <= link.right(); ++x) {
                for (int y = link.top(); y <= link.bottom(); ++y) {
                    if (shown.pixelColor(QPoint(x, y) * shown.devicePixelRatio()).lightness() < 160)
                        rightmost = x;
                }
            }
            return rightmost;
        };
        // QTRY repeats the grab until the text has been painted. For a link whose right edge is at
        // 200, ink is needed at x 193 or beyond.
        QTRY_VERIFY2(rightmostInk() > link.right() - 8, qPrintable(QString::number(rightmostInk())));
    }

    // Rows where shown is false expect the file acted on at once. In shown rows, offersMarkSafe
    // follows offerMarkSafe except under policy 3, which offers it even for a drive file. With
    // updateNoticed set, policies 1 and 2 show the pop-up and keep the file.
    void policy_data()
    {
        QTest::addColumn<QString>("threatfound");
        QTest::addColumn<bool>("updateNoticed");
        QTest::addColumn<bool>("offerMarkSafe");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("offersActions");  // Delete, Quarantine, Leave
        QTest::addColumn<bool>("offersMarkSafe");
        QTest::addColumn<bool>("saysRemoved");
        QTest::addColumn<QString>("file");  // kept, deleted, quarantined
        // The drive guard deletes its threats before it announces them.
        QTest::addColumn<bool>("deletedBefore");
        QTest::newRow("policy 0, a stopped program")
            << "" << false << true << true << true << true << false << "kept" << false;
        QTest::newRow("policy 0, a file on a drive")
            << "" << false << false << true << true << false << false << "kept" << false;
        QTest::newRow("policy 3") << "3" << false << true << true << false << true << true << "kept" << false;
        QTest::newRow("policy 3, a file on a drive")
            << "3" << false << false << true << false << true << true << "kept" << false;
        QTest::newRow("policy 1") << "1" << false << true << false << false << false << false << "deleted" << false;
        QTest::newRow("policy 2") << "2" << false << true << false << false << false << false << "quarantined" << false;
        // The file is already gone, so under policy 2 nothing is left to quarantine, and
        // fileState() finds no record and reports "deleted".
        QTest::newRow("policy 1, a drive threat the guard deleted")
            << "1" << false << false << false << false << false << false << "deleted" << true;
        QTest::newRow("policy 2, a drive threat the guard deleted")
            << "2" << false << false << false << false << false << false << "deleted" << true;
        QTest::newRow("policy 1 after an update")
            << "1" << true << true << true << true << true << false << "kept" << false;
        QTest::newRow("policy 2 after an update, a file on a drive")
            << "2" << true << false << true << true << false << false << "kept" << false;
    }
    // The policy and updateNoticed are set before show() because the pop-up is built from them
    // when it is shown.
    void policy()
    {
        QFETCH(QString, threatfound);
        QFETCH(bool, updateNoticed);
        QFETCH(bool, offerMarkSafe);
        QFETCH(bool, shown);
        QFETCH(bool, offersActions);
        QFETCH(bool, offersMarkSafe);
        QFETCH(bool, saysRemoved);
        QFETCH(QString, file);
        QFETCH(bool, deletedBefore);
        if (deletedBefore)
            fs::remove(temp_->path() / "bin/nvtest-popup.exe");
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, threatfound.toStdString()));
        state_->updateNoticed = updateNoticed;
        ThreatPopup* popup = show(offerMarkSafe);
        QCOMPARE(popup != nullptr, shown);
        // Pending events are processed before visibility is checked, so anything posted while
        // showing has run.
        QCoreApplication::processEvents();
        if (popup != nullptr) {
            QVERIFY(popup->isVisible());
            // Text1 joins the three fields that show() passes with '|': name, digest and Windows
            // path.
            QCOMPARE(popup->Text1(), "nvtest-popup.exe|" + QString::fromStdString(digest()) + "|" + threatPath());
            for (const char* link : {"FreeLink2", "FreeLink3", "FreeLink4"})
                QCOMPARE(!control(popup, link)->isHidden(), offersActions);
            QCOMPARE(!control(popup, "FreeLink5")->isHidden(), offersMarkSafe);
            QCOMPARE(!control(popup, "Label3")->isHidden(), saysRemoved);
            QVERIFY(!control(popup, "FreeLink1")->isHidden());
            QVERIFY(!control(popup, "Frame1")->isHidden());
            QVERIFY(control(popup, "Frame2")->isHidden());
        } else {
            // Acted at once, never seen, and gone.
            for (QWidget* window : QApplication::topLevelWidgets())
                QVERIFY(window->objectName() != "Form9" || !window->isVisible());
            QTRY_VERIFY(ThreatPopup::current() == nullptr);
        }
        QCOMPARE(fileState(), file);
        // In every row, including the automatic delete and quarantine, no message box appears.
        QVERIFY(controls::MessageBoxHook::takeShown().empty());
    }

    // The close picture counts like Leave: the file is kept and not marked safe.
    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("markedSafe");
        QTest::newRow("Delete this file") << "FreeLink2"
                                          << "deleted" << false;
        QTest::newRow("Quarantine this file") << "FreeLink3"
                                              << "quarantined" << false;
        QTest::newRow("Leave this file") << "FreeLink4"
                                         << "kept" << false;
        QTest::newRow("the close picture") << "Image1"
                                           << "kept" << false;
        QTest::newRow("Mark this file as safe") << "FreeLink5"
                                                << "kept" << true;
    }
    // Each click must close the pop-up. Marking safe puts the digest into the in-memory safe list,
    // and safe.sig must then hold that digest with a CRLF ending and nothing else.
    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, file);
        QFETCH(bool, markedSafe);
        ThreatPopup* popup = show(true);
        QVERIFY(popup != nullptr);
        QTest::mouseClick(control(popup, link), Qt::LeftButton);
        QTRY_VERIFY(ThreatPopup::current() == nullptr);
        QCOMPARE(fileState(), file);
        QCOMPARE(engine::sigcontains(state_->lists.safeSigs, digest()), markedSafe);
        if (markedSafe)
            QCOMPARE(testing_support::contentOf(app_->path() / "safe.sig"), digest() + "\r\n");
        QVERIFY(controls::MessageBoxHook::takeShown().empty());
    }

    // A read-only file stays where it is (its attributes are not reset), and
    // the user hears of it.
    void aFailedDeleteIsSaid()
    {
        // The permissions 0444 make the file read-only, so the automatic delete under policy 1
        // fails. The pop-up is still not shown, the file stays, and exactly one box names the
        // path.
        fs::permissions(temp_->path() / "bin/nvtest-popup.exe", fs::perms(0444));
        QVERIFY(shell::writeSetting(shell::Setting::ThreatFound, "1"));
        QVERIFY(show(true) == nullptr);
        QCOMPARE(fileState(), QString("kept"));
        const auto shown = controls::MessageBoxHook::takeShown();
        QCOMPARE(shown.size(), std::size_t(1));
        QVERIFY(shown[0].text.startsWith("This file could not be deleted:\n" + threatPath()));
    }

    // The second call differs only in offerMarkSafe and must return a new pop-up. The QPointer
    // turns null once the first is deleted, which may happen later, hence QTRY.
    void aNewPopupClosesTheOpenOne()
    {
        ThreatPopup* first = show(true);
        QPointer<ThreatPopup> watched(first);
        ThreatPopup* second = show(false);
        QVERIFY(second != first);
        QTRY_VERIFY(watched.isNull());
        QCOMPARE(ThreatPopup::current(), second);
    }

    // In a right-to-left language every control of the form changes sides;
    // back in a left-to-right one, the next pop-up is as it was made.
    void arabicReadsFromTheRightEdge()
    {
        const QStringList names{"picBanner", "picWarning", "label1", "label2", "FreeLink2", "Image1"};
        // Geometries are collected in the order of names, so the two layouts can be compared index
        // by index.
        auto places = [&names](const ThreatPopup& popup) {
            QList<QRect> found;
            for (const QString& name : names)
                found << testing_support::namedControl(popup, name)->geometry();
            return found;
        };
        // The close button sits on the banner's plain dark ground, never on its emblem.
        auto groundUnderClose = [](const ThreatPopup& popup) {
            const QImage banner = testing_support::namedControl<QLabel>(popup, "picBanner")->pixmap().toImage();
            const QPoint centre = testing_support::namedControl(popup, "Image1")->geometry().center();
            return banner.pixelColor(centre * banner.devicePixelRatio()).lightness();
        };
        const QList<QRect> leftToRight = places(*show(true));
        QCOMPARE(ThreatPopup::current()->layoutDirection(), Qt::LeftToRight);
        QVERIFY(groundUnderClose(*ThreatPopup::current()) < 80);

        QVERIFY(shell::writeSetting(shell::Setting::Language, "arabic.ini"));
        ThreatPopup* arabic = show(true);
        QCOMPARE(arabic->layoutDirection(), Qt::RightToLeft);
        const QList<QRect> rightToLeft = places(*arabic);
        // Each control is mirrored inside its parent: x becomes parentWidth - x - width, and y and
        // size are unchanged. For example, a parent of 400 with x 10 and width 100 gives x 290.
        for (int i = 0; i < names.size(); ++i) {
            const int parentWidth = testing_support::namedControl(*arabic, names[i])->parentWidget()->width();
            const QRect& r = leftToRight[i];
            QCOMPARE(rightToLeft[i], QRect(parentWidth - r.x() - r.width(), r.y(), r.width(), r.height()));
        }
        QVERIFY(groundUnderClose(*arabic) < 80);

        QVERIFY(shell::writeSetting(shell::Setting::Language, "english.ini"));
        ThreatPopup* english = show(true);
        QCOMPARE(english->layoutDirection(), Qt::LeftToRight);
        // After returning to English, the layout must equal the first one exactly, so no mirroring
        // carries over into later pop-ups.
        QCOMPARE(places(*english), leftToRight);
    }

    // It rises until it sits on the bottom reserve at the right, dwells,
    // sinks behind it and closes; a reserve that is a multiple of the step
    // (30 pixels, 450 twips) closes as well as none.
    void slide_data()
    {
        QTest::addColumn<int>("reserve");
        QTest::newRow("a 30 pixel panel") << 30;
        QTest::newRow("no panel") << 0;
        QTest::newRow("a 47 pixel panel") << 47;
    }
    // setScreenAreas fixes a 1024x768 screen with the reserve taken off the bottom, so the result
    // does not depend on the real display. Timer1 is stopped and its timeout fired by hand, capped
    // at 1000 ticks so a slide that never ends fails instead of hanging.
    void slide()
    {
        QFETCH(int, reserve);
        ThreatPopup* popup = show(true);
        QVERIFY(popup != nullptr);
        const QRect screen(0, 0, 1024, 768);
        const QRect available(0, 0, 1024, 768 - reserve);
        popup->setScreenAreas({screen, available});
        auto* Timer1 = popup->findChild<QTimer*>("Timer1");
        auto* Timer2 = popup->findChild<QTimer*>("Timer2");
        QVERIFY(Timer1 && Timer2);
        Timer1->stop();
        int ticks = 0;
        do {
            QMetaObject::invokeMethod(Timer1, "timeout");
        } while (Timer2->isActive() == false && ++ticks < 1000);
        QVERIFY(Timer2->isActive());
        // Timer2 running with a 10 second interval marks the dwell.
        QCOMPARE(Timer2->interval(), 10000);
        // The right edge is flush with the work area. With any reserve, available.right() is 1023,
        // so x + width must be 1024.
        QCOMPARE(popup->x() + popup->width(), available.right() + 1);
        // With a 30 pixel reserve, available.bottom() is 737, so the bottom edge must lie in
        // 735..738.
        QVERIFY(popup->y() + popup->height() <= available.bottom() + 1);
        QVERIFY(popup->y() + popup->height() > available.bottom() + 1 - 4);  // within one step of the panel
        QPointer<ThreatPopup> watched(popup);
        ticks = 0;
        while (!watched.isNull() && Timer2->isActive() && ++ticks < 1000)
            QMetaObject::invokeMethod(Timer2, "timeout");
        QTRY_VERIFY(watched.isNull());
        // ticks must exceed 1, so a pop-up that vanished, or a Timer2 that stopped, on the very
        // first tick fails.
        QVERIFY(ticks > 1);
    }

private:
    // Returns null when the policy acted at once and no pop-up was shown.
    ThreatPopup* show(bool offerMarkSafe)
    {
        return ThreatPopup::ShowThreatPopup(*state_, {"nvtest-popup.exe", digest(), threatPath().toStdString()},
                                            offerMarkSafe);
    }
    // Interns _NET_WM_STATE (sizeof less one drops the terminator) and reads up to 64 32-bit ATOM
    // values. The value length is in bytes, so dividing by 4 gives the atom count. Each atom's
    // name is fetched in turn, and every xcb reply is released with free.
    static QStringList netWmStates(xcb_connection_t* connection, xcb_window_t window)
    {
        const char name[] = "_NET_WM_STATE";
        auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        auto* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_ATOM, 0, 64), nullptr);
        QStringList states;
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(property));
        for (int i = 0; i < xcb_get_property_value_length(property) / 4; ++i) {
            auto* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, values[i]), nullptr);
            states << QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
            std::free(reply);
        }
        std::free(property);
        std::free(atom);
        return states;
    }
    static std::string digest() { return testing_support::hexDigest(kThreatBytes); }
    static QString threatPath() { return "C:\\bin\\nvtest-popup.exe"; }
    static QWidget* control(ThreatPopup* popup, const QString& name)
    {
        return testing_support::namedControl(*popup, name);
    }
    // The checks run in order: a file still present is "kept", a quarantine record for
    // threatPath() is "quarantined", and anything else is "deleted".
    QString fileState() const
    {
        if (fs::exists(temp_->path() / "bin/nvtest-popup.exe"))
            return "kept";
        const response::QuarantineStore store(platform::applicationFolder());
        for (const response::QuarantineRecord& record : store.load()) {
            if (record.path == threatPath().toStdString())
                return "quarantined";
        }
        return "deleted";
    }

    // These are held by unique_ptr so init() and cleanup() decide each one's lifetime per test, in
    // a fixed order.
    std::unique_ptr<testing_support::DeliveredAppFolder> app_;
    std::unique_ptr<testing_support::TempFolder> temp_;
    std::unique_ptr<testing_support::DriveC> drive_;
    std::unique_ptr<startup::ScannerState> state_;
};

}  // namespace

NORVANE_WINDOW_TEST_MAIN(ThreatPopupTest)
#include "threat_popup_test.moc"
