// The proxy options window: its controls, the enabled states that follow
// "Connect using Proxy server", and what Save and Cancel leave in the store.

#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"
#include "nvlive/windows/proxy_window.h"

#include "support/window_test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Reads a value from the settings key and gives "<missing>" when it is absent; the Cancel row
// below expects that string for all four values.
std::string setting(std::string_view name)
{
    return nvlive::RegistrySettings{}.read(platform::HKEY_LOCAL_MACHINE, nvlive::kSettingsKey, name, "<missing>");
}

// Writes one value before a window is built; a failing QVERIFY here returns from this helper only.
void store(std::string_view name, std::string_view value)
{
    QVERIFY(nvlive::RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, nvlive::kSettingsKey, name, value));
}

// Clicks 4 pixels in from the left edge at half height rather than at the widget's centre, so the
// box toggles through a real mouse press.
void tick(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

// Removes the proxy values so each test starts from an empty store; the results are dropped
// because a value that was never written may fail to delete.
void clearSettings()
{
    (void)nvlive::RegistrySettings{}.REGDeleteSetting(platform::HKEY_LOCAL_MACHINE, nvlive::kSettingsKey, "");
    for (const char* name : {"Proxy IP", "Proxy Port", "Proxy Use", "Proxy FTP"})
        (void)nvlive::RegistrySettings{}.REGDeleteSetting(platform::HKEY_LOCAL_MACHINE, nvlive::kSettingsKey, name);
}

}  // namespace

class ProxyWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so values one test saves never reach the next.
    void init() { clearSettings(); }

    // Every row also checks the exact class name, so a subclass of the expected type would fail;
    // the address caption "Adress" is compared as spelled.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::newRow("title") << "lblTitle"
                               << "QLabel"
                               << " Norvane Anti Malware Scanner LiveUpdate Options";
        QTest::newRow("proxy") << "chkProxy"
                               << "QCheckBox"
                               << "Connect using Proxy server";
        QTest::newRow("ftp") << "chkFTPPRoxy"
                             << "QCheckBox"
                             << "FTP Through HTTP Proxy";
        QTest::newRow("address") << "lblProxyIP"
                                 << "QLabel"
                                 << "Adress";
        QTest::newRow("port") << "lblProxyPort"
                              << "QLabel"
                              << "Port";
        QTest::newRow("save") << "cmdSave"
                              << "QPushButton"
                              << "&Save";
        QTest::newRow("cancel") << "cmdCancel"
                                << "QPushButton"
                                << "&Cancel";
        QTest::newRow("ip box") << "txtProxyIP"
                                << "QLineEdit"
                                << "";
        QTest::newRow("port box") << "txtProxyPort"
                                  << "QLineEdit"
                                  << "";
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, caption);
        nvlive::ProxyWindow window;
        // The window title differs from lblTitle's text, and both begin with a space.
        QCOMPARE(window.windowTitle(), QString(" Norvane Anti Malware LiveUpdate Options"));
        QWidget* control = window.findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(QString(control->metaObject()->className()), className);
        // Labels may have no accessible name; every other control must have one.
        QVERIFY(!control->accessibleName().isEmpty() || qobject_cast<QLabel*>(control));
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), caption);
        if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), caption);
    }

    // With nothing stored the proxy box is unticked, and everything that depends on it, Save
    // included, is disabled.
    void emptyStoreStartsUnticked()
    {
        nvlive::ProxyWindow window;
        window.show();
        QVERIFY(!window.findChild<QCheckBox*>("chkProxy")->isChecked());
        QVERIFY(!window.findChild<QCheckBox*>("chkFTPPRoxy")->isEnabled());
        QVERIFY(!window.findChild<QLineEdit*>("txtProxyIP")->isEnabled());
        QVERIFY(!window.findChild<QLineEdit*>("txtProxyPort")->isEnabled());
        QVERIFY(!window.findChild<QPushButton*>("cmdSave")->isEnabled());
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void tickingEnablesTheBoxesAndSave()
    {
        nvlive::ProxyWindow window;
        window.show();
        auto* proxy = window.findChild<QCheckBox*>("chkProxy");
        auto* address = window.findChild<QLineEdit*>("txtProxyIP");
        // Kept to show that enabling also changes the box's background colour, not just its
        // enabled state.
        const QColor disabledColour = address->palette().color(QPalette::Base);
        tick(proxy);
        QVERIFY(proxy->isChecked());
        QVERIFY(address->isEnabled());
        QVERIFY(window.findChild<QLineEdit*>("txtProxyPort")->isEnabled());
        QVERIFY(window.findChild<QCheckBox*>("chkFTPPRoxy")->isEnabled());
        QVERIFY(window.findChild<QPushButton*>("cmdSave")->isEnabled());
        QVERIFY(address->palette().color(QPalette::Base) != disabledColour);
    }

    // The window over a main window that LiveUpdate disabled, everything
    // filled in, then Save or Cancel: what each leaves in the store.
    void saveOrCancelReenablesTheMainWindow_data()
    {
        // Save row: the text is stored exactly as typed, trailing space and the non-digit "x"
        // included, and both ticks as "1". Cancel row: init emptied the store, so every value
        // reads "<missing>".
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("ftp");
        QTest::newRow("save stores what was typed") << "cmdSave"
                                                    << "proxy.lan "
                                                    << "3128x"
                                                    << "1"
                                                    << "1";
        QTest::newRow("cancel writes nothing") << "cmdCancel"
                                               << "<missing>"
                                               << "<missing>"
                                               << "<missing>"
                                               << "<missing>";
    }
    void saveOrCancelReenablesTheMainWindow()
    {
        QFETCH(QString, button);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, use);
        QFETCH(QString, ftp);
        // A plain widget disabled by hand plays the main window, and the proxy window is given it
        // as parent.
        QWidget mainWindow;
        mainWindow.setEnabled(false);
        nvlive::ProxyWindow window(&mainWindow);
        window.show();
        tick(window.findChild<QCheckBox*>("chkProxy"));
        tick(window.findChild<QCheckBox*>("chkFTPPRoxy"));
        QTest::keyClicks(window.findChild<QLineEdit*>("txtProxyIP"), "proxy.lan ");
        QTest::keyClicks(window.findChild<QLineEdit*>("txtProxyPort"), "3128x");
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);

        QCOMPARE(setting("Proxy IP"), address.toStdString());
        QCOMPARE(setting("Proxy Port"), port.toStdString());
        QCOMPARE(setting("Proxy Use"), use.toStdString());
        QCOMPARE(setting("Proxy FTP"), ftp.toStdString());
        // Either button hides the proxy window and enables its parent again.
        QVERIFY(!window.isVisible());
        QVERIFY(mainWindow.isEnabled());
    }

    void savingUntickedKeepsTheAddress()
    {
        store("Proxy Use", "1");
        store("Proxy IP", "10.1.1.1");
        store("Proxy Port", "8080");
        nvlive::ProxyWindow window;
        window.show();
        QCOMPARE(window.findChild<QLineEdit*>("txtProxyIP")->text(), QString("10.1.1.1"));
        auto* proxy = window.findChild<QCheckBox*>("chkProxy");
        QVERIFY(proxy->isChecked());
        // Unticking and then saving stores "0" for Proxy Use but leaves the stored address and
        // port as they were.
        tick(proxy);
        QTest::mouseClick(window.findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
        QCOMPARE(setting("Proxy Use"), std::string("0"));
        QCOMPARE(setting("Proxy IP"), std::string("10.1.1.1"));
        QCOMPARE(setting("Proxy Port"), std::string("8080"));
        // readLiveUpdateSettings reads the same store and agrees.
        QVERIFY(!nvlive::readLiveUpdateSettings().proxyUse);
    }

    void proxyUseCountsOnlyWhenOne_data()
    {
        // Only the exact text "1" ticks the box; "2", "-1", "0" and "yes" all read as no proxy and
        // keep the address box disabled.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("one") << "1" << true;
        QTest::newRow("two by hand") << "2" << false;
        QTest::newRow("minus one") << "-1" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("words") << "yes" << false;
    }

    void proxyUseCountsOnlyWhenOne()
    {
        QFETCH(QString, stored);
        QFETCH(bool, ticked);
        store("Proxy Use", stored.toStdString());
        store("Proxy IP", "10.1.1.1");
        nvlive::ProxyWindow window;
        window.show();
        auto* proxy = window.findChild<QCheckBox*>("chkProxy");
        QCOMPARE(proxy->isChecked(), ticked);
        QCOMPARE(window.findChild<QLineEdit*>("txtProxyIP")->isEnabled(), ticked);
        // The settings reader applies the same rule as the window.
        QCOMPARE(nvlive::readLiveUpdateSettings().proxyUse, ticked);
        // Save, after the box was ticked and unticked again, stores the choice the box shows.
        tick(proxy);
        // Two ticks return the box to its first state, so Save writes that state back in normal
        // form: a stored "yes" comes back as "0", a stored "1" as "1".
        tick(proxy);
        QTest::mouseClick(window.findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
        QCOMPARE(setting("Proxy Use"), std::string(ticked ? "1" : "0"));
        QCOMPARE(nvlive::readLiveUpdateSettings().proxyUse, ticked);
    }

    // Closing through the window frame, without either button, also re-enables the parent.
    void closingByTheFrameReenablesTheMainWindow()
    {
        QWidget mainWindow;
        mainWindow.setEnabled(false);
        nvlive::ProxyWindow window(&mainWindow);
        window.show();
        window.close();
        QVERIFY(mainWindow.isEnabled());
    }
};

NORVANE_WINDOW_TEST_MAIN(ProxyWindowTest)
#include "proxy_window_test.moc"
