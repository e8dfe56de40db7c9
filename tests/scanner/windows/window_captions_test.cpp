// Every caption of every window fits its control in each of the ten
// delivered languages: the language is switched the way the user does it
// (flag panel), every page of the main window is shown in turn, the splash
// shows its texts through the start-up, and the LiveUpdate windows are
// measured as they are built. A failure names the language, the control and
// its text.

#include "nvlive/windows/download_page.h"
#include "nvlive/windows/file_exists_dialog.h"
#include "nvlive/windows/header_window.h"
#include "nvlive/windows/proxy_window.h"
#include "scanner/shell/language.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_page.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/scan_controller.h"
#include "scanner/windows/splash_window.h"
#include "scanner/windows/threat_popup.h"
#include "support/caption_misfits.h"
#include "support/delivered_app_folder.h"
#include "support/temp_registry.h"
#include "support/window_test_main.h"

#include "controls/text_conversion.h"

#include <QAbstractButton>

using testing_support::captionMisfits;
using testing_support::DeliveredAppFolder;
using testing_support::TempRegistry;

namespace {

const QStringList kPages{"Frame4", "Frame1", "Frame2", "Frame5", "Frame7", "Frame8", "Frame9", "Frame12", "Frame13"};

QString languageName(std::size_t index)
{
    return controls::toQString(shell::kLanguageFlags[index].name);
}

// Every misfit on its own line of the log (a failure message is cut short),
// and the first of them as the failure.
void verifyNone(const QStringList& misfits)
{
    for (const QString& misfit : misfits)
        qWarning().noquote() << "does not fit:" << misfit;
    QVERIFY2(misfits.isEmpty(),
             qPrintable(QString("%1 captions do not fit, the first: %2").arg(misfits.size()).arg(misfits.value(0))));
}

void addMisfits(QStringList& all, const QString& where, const QWidget& window)
{
    for (const QString& misfit : captionMisfits(window)) {
        QString line = where + ": " + misfit;
        if (!all.contains(line))
            all << line;
    }
}

// The start-up with a real splash window, measured while it shows.
class MeasuredSplash : public startup::SplashView {
public:
    void setTexts(const std::string& loading, const std::string& version) override
    {
        splash.setTexts(controls::toQString(loading), controls::toQString(version));
    }
    void setCopyrightEndYear(int year) override { splash.setCopyrightEndYear(year); }
    void showSplash() override { splash.showCentred(); }
    void pump() override {}
    void showFatalMessage(const std::string&, const std::string& text) override
    {
        misfits << "start-up failed: " + controls::toQString(text);
    }
    void buildMainWindow() override {}
    void loadMainWindow() override { misfits << captionMisfits(splash); }
    void showMainWindow(bool) override {}
    void closeSplash() override { splash.hide(); }

    SplashWindow splash;
    QStringList misfits;
};

}  // namespace

class WindowCaptionsTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowCaptionsFitInEveryLanguage()
    {
        TempRegistry registry;
        DeliveredAppFolder app;
        startup::ScannerState state;
        startup::StartupCallouts callouts;
        MainWindow window(state);
        window.load(callouts);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList misfits;
        for (std::size_t index = 0; index < shell::kLanguageFlags.size(); ++index) {
            const QString language = languageName(index);
            click(window, "Image18");
            addMisfits(misfits, language + ", language panel", window);
            click(window, "Label3_" + QString::number(index));
            QCOMPARE(shell::readSetting(shell::Setting::Language), std::string(shell::kLanguageFlags[index].fileName));
            // The information panel as a start in this language shows it, and
            // the scan page's count as a scan of a million files leaves it.
            window.updateinformation();
            const std::string file(shell::kLanguageFlags[index].fileName);
            window.scans().setLabel("Label11",
                                    shell::languageText(file, shell::kWindowTextsSection, "023") + " 1000000");
            for (const QString& name : kPages) {
                window.showPage(window.findChild<QWidget*>(name));
                addMisfits(misfits, language + ", " + name, window);
            }
        }
        verifyNone(misfits);
    }

    void splashCaptionsFitInEveryLanguage()
    {
        QStringList misfits;
        for (std::size_t index = 0; index < shell::kLanguageFlags.size(); ++index) {
            TempRegistry registry;
            DeliveredAppFolder app;
            QVERIFY(!shell::languageChosen(shell::kLanguageFlags[index].fileName));
            startup::ScannerState state;
            startup::StartupCallouts callouts;
            MeasuredSplash start;
            QCOMPARE(startup::runSplash(start, callouts, state, false), startup::StartResult::Running);
            for (const QString& misfit : start.misfits)
                misfits << languageName(index) + ", Form8: " + misfit;
        }
        verifyNone(misfits);
    }

    // Policy 0 with the offer to mark the file safe: every link shows.
    void threatPopupCaptionsFitInEveryLanguage()
    {
        TempRegistry registry;
        DeliveredAppFolder app;
        startup::ScannerState state;
        QStringList misfits;
        for (std::size_t index = 0; index < shell::kLanguageFlags.size(); ++index) {
            QVERIFY(shell::writeSetting(shell::Setting::Language, shell::kLanguageFlags[index].fileName));
            ThreatPopup* popup = ThreatPopup::ShowThreatPopup(state, {"nvtest-threat.exe", "", "C:\\nvtest.exe"}, true);
            QVERIFY(popup != nullptr);
            QVERIFY(QTest::qWaitForWindowExposed(popup));
            addMisfits(misfits, languageName(index) + ", Form9", *popup);
            delete popup;
        }
        verifyNone(misfits);
    }

    void liveUpdateCaptionsFit()
    {
        TempRegistry registry;
        nvlive::DownloadPage download;
        nvlive::FileExistsDialog fileExists;
        nvlive::HeaderWindow header;
        nvlive::ProxyWindow proxy;
        QStringList misfits;
        for (QWidget* window : {static_cast<QWidget*>(&download), static_cast<QWidget*>(&fileExists),
                                static_cast<QWidget*>(&header), static_cast<QWidget*>(&proxy)}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            addMisfits(misfits, window->objectName(), *window);
        }
        verifyNone(misfits);
    }

private:
    static void click(QWidget& window, const QString& name)
    {
        auto* control = window.findChild<QAbstractButton*>(name);
        QVERIFY2(control, qPrintable(name));
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
    }
};

NORVANE_WINDOW_TEST_MAIN(WindowCaptionsTest)
#include "window_captions_test.moc"
