// Every window stays readable under any desktop theme: with a dark palette,
// under the plain and the Fusion style, each page of the main window, the
// splash, the LiveUpdate windows and the product's message box are rendered
// and every caption must stand out from what lies behind it (4.5:1).

#include "controls/message_box.h"
#include "controls/window_colours.h"
#include "nvlive/windows/download_page.h"
#include "nvlive/windows/file_exists_dialog.h"
#include "nvlive/windows/header_window.h"
#include "nvlive/windows/proxy_window.h"
#include "scanner/engine/scan_view.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/scan_controller.h"
#include "scanner/windows/splash_window.h"
#include "scanner/windows/threat_popup.h"
#include "support/caption_contrast.h"
#include "support/caption_misfits.h"
#include "support/delivered_app_folder.h"
#include "support/temp_registry.h"
#include "support/window_test_main.h"

#include <QMenu>
#include <QStyle>
#include <QStyleFactory>

#include <functional>
#include <memory>

using testing_support::DeliveredAppFolder;
using testing_support::lowContrastCaptions;
using testing_support::TempRegistry;

namespace {

// Light text on dark surfaces, as dark desktop themes hand it to programs.
QPalette darkDesktopPalette()
{
    // Every colour is set for all colour groups, so active, inactive and disabled windows all get
    // the dark theme. HighlightedText uses the dark surface colour because the highlight itself is
    // light.
    QPalette dark;
    const QColor surface(0x20, 0x22, 0x26);
    const QColor light(0xf2, 0xf2, 0xf2);
    for (auto [role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, surface},
             {QPalette::WindowText, light},
             {QPalette::Base, QColor(0x2a, 0x2d, 0x32)},
             {QPalette::AlternateBase, QColor(0x33, 0x36, 0x3b)},
             {QPalette::Text, light},
             {QPalette::Button, QColor(0x3a, 0x3d, 0x42)},
             {QPalette::ButtonText, light},
             {QPalette::Highlight, QColor(0x8a, 0xb4, 0xf8)},
             {QPalette::HighlightedText, surface},
             {QPalette::Link, QColor(0x8a, 0xb4, 0xf8)},
             {QPalette::ToolTipBase, surface},
             {QPalette::ToolTipText, light},
             {QPalette::Light, QColor(0x55, 0x58, 0x5e)},
             {QPalette::Mid, QColor(0x44, 0x47, 0x4c)},
             {QPalette::Dark, QColor(0x10, 0x11, 0x13)},
         })
        dark.setColor(QPalette::All, role, colour);
    return dark;
}

// The desktop theme of one test row, in force while this lives.
class DesktopTheme {
public:
    // The current palette and style name are saved before the switch, so the destructor can put
    // them back for the next row. The style is recreated by name because setStyle takes a new
    // style object.
    explicit DesktopTheme(const QString& style)
        : palette_(QApplication::palette()), style_(QApplication::style()->name())
    {
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(darkDesktopPalette());
    }
    ~DesktopTheme()
    {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
    }

private:
    QPalette palette_;
    QString style_;
};

// Each name gets one row per style, named like "Fusion Frame4".
void addThemeRows(const QStringList& names)
{
    for (const QString& style : {QString("Windows"), QString("Fusion")}) {
        for (const QString& name : names)
            QTest::newRow(qPrintable(style + " " + name)) << style << name;
    }
}

// The colours a window draws its captions, lists and buttons with are the
// product's own, whatever the desktop hands the program.
void verifyOwnColours(const QWidget& window)
{
    // Only these eight roles are compared, so the dark desktop palette must not reach any of them
    // on the window.
    const QPalette product = controls::productPalette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Base,
                                     QPalette::Button, QPalette::Highlight, QPalette::HighlightedText, QPalette::Link})
        QCOMPARE(window.palette().color(role), product.color(role));
}

void verifyReadable(QWidget& window)
{
    // Colours are compared before the window is shown. Then every caption below the readable
    // contrast is logged on its own line, and the first is named in the failure.
    verifyOwnColours(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList low = lowContrastCaptions(window);
    for (const QString& caption : low)
        qWarning().noquote() << "hard to read:" << caption;
    QVERIFY2(low.isEmpty(),
             qPrintable(QString("%1 captions hard to read, the first: %2").arg(low.size()).arg(low.value(0))));
}

}  // namespace

class WindowColoursTest : public QObject {
    Q_OBJECT

private slots:
    void pagesAreReadable_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("page");
        // The same nine pages the main window shows in the other window tests.
        addThemeRows({"Frame4", "Frame1", "Frame2", "Frame5", "Frame7", "Frame8", "Frame9", "Frame12", "Frame13"});
    }

    void pagesAreReadable()
    {
        QFETCH(QString, style);
        QFETCH(QString, page);
        DesktopTheme theme(style);
        TempRegistry registry;
        DeliveredAppFolder app;
        startup::ScannerState state;
        startup::StartupCallouts callouts;
        MainWindow window(state);
        window.load(callouts);
        // Puts a threat line in the results list, so its text is drawn and measured too.
        window.scans().addResultRow({"evil.exe", "C:\\evil.exe", engine::ThreatOutcome::Left});
        window.showPage(window.findChild<QWidget*>(page));
        verifyReadable(window);
        // Also checks that the captions still fit, because each style draws controls with its own
        // sizes.
        const QStringList cut = testing_support::captionMisfits(window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    }

    void otherWindowsAreReadable_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("name");
        addThemeRows({"splash", "threat pop-up", "download page", "file exists", "headers", "proxy", "message box",
                      "help menu"});
    }

    void otherWindowsAreReadable()
    {
        QFETCH(QString, style);
        QFETCH(QString, name);
        DesktopTheme theme(style);
        TempRegistry registry;
        DeliveredAppFolder app;
        startup::ScannerState state;
        // owner is used only for the help menu and is declared outside the branches so it outlives
        // the measurements.
        std::unique_ptr<MainWindow> owner;
        std::unique_ptr<QWidget> window;
        if (name == "splash") {
            auto splash = std::make_unique<SplashWindow>();
            splash->setTexts("Loading Anti Virus Engine please wait....", "Version : 1.0.0");
            window = std::move(splash);
        } else if (name == "threat pop-up") {
            // ShowThreatPopup returns a raw pointer, and reset() hands ownership to window.
            window.reset(ThreatPopup::ShowThreatPopup(state, {"nvtest-threat.exe", "", "C:\\nvtest-threat.exe"}, true));
        } else if (name == "download page") {
            window = std::make_unique<nvlive::DownloadPage>();
        } else if (name == "file exists") {
            window = std::make_unique<nvlive::FileExistsDialog>();
        } else if (name == "headers") {
            auto headers = std::make_unique<nvlive::HeaderWindow>();
            headers->setText("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n");
            window = std::move(headers);
        } else if (name == "proxy") {
            window = std::make_unique<nvlive::ProxyWindow>();
        } else if (name == "message box") {
            window = controls::makeMessageBox(
                nullptr, {QMessageBox::Critical, "Error update", "Live update software not found !"});
        } else if (name == "help menu") {
            // A menu is a window of its own, opened from the main window.
            owner = std::make_unique<MainWindow>(state);
            owner->show();
            auto* menu = owner->findChild<QMenu*>("w_h");
            // The menu is popped up at a point in the main window's coordinates, so it shows as a
            // window of its own.
            menu->popup(owner->mapToGlobal(QPoint(500, 44)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            verifyOwnColours(*menu);
            QImage image = menu->grab().toImage();
            // Each item is sampled within its own geometry in the grabbed image, so every entry
            // must be readable, not just the menu as a whole.
            for (QAction* item : menu->actions()) {
                auto sample = testing_support::sampleContrast(image, menu->actionGeometry(item));
                QVERIFY2(sample.contrast >= testing_support::kReadableContrast,
                         qPrintable(item->text() + ": " + QString::number(sample.contrast)));
            }
            // Returns before verifyReadable because window stays empty in this branch and the menu
            // belongs to owner.
            return;
        }
        verifyReadable(*window);
    }
};

// Builds the test program's entry point for this class.
NORVANE_WINDOW_TEST_MAIN(WindowColoursTest)
#include "window_colours_test.moc"
