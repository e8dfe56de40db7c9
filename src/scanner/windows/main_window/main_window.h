#pragma once
// Form6, the main window: one page shown at a time at the same place, the
// navigation column, the banner with the language flag, help menu, about,
// minimise and close pictures, the notification-area icon TrayArea1 with
// its menu az, and the launcher of LiveUpdate. Each page is its own class
// (main_window/*_page.*), placed by main_window.ui.

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>

class QMenu;
class QScrollArea;
class ProcessWatchController;
class ScanController;
class QSystemTrayIcon;
namespace page {
class ScanPage;
class ResultsPage;
class MainPage;
class QuarantinePage;
class SettingsPage;
class HistoryPage;
class SchedulePage;
class AboutPage;
class FolderPage;
}  // namespace page

namespace Ui {
class MainWindow;
}
namespace startup {
struct ScannerState;
class StartupCallouts;
}  // namespace startup

class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(startup::ScannerState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load steps of the window, in their order.
    void load(startup::StartupCallouts& callouts);
    // Shows the window; minimised: only the notification-area icon shows.
    void showAtStart(bool minimised);

    startup::ScannerState& state() { return state_; }

    // Moves page to the main page's place, shows it and hides every other page.
    void showPage(QWidget* page);
    // The main page (FreeLink8); while a scan runs, its scan page.
    void FreeLink8_Click();
    // Refreshes the information panel of the main page.
    void updateinformation();
    // The window, about-page and folder-page texts of the current language,
    // and the window's direction with them.
    void loadTexts();
    // Hides the window to the notification area; where the desktop has no
    // notification area the window is minimised the ordinary way, so that
    // it stays reachable.
    void hideToTray();
    // Centred horizontally, a little above the middle of the free screen,
    // and always wholly on it.
    void placeWindow();
    // The same on a screen of that available area (logical pixels) and
    // pixel ratio: where the window is too large for it, it takes the area
    // and its content scrolls.
    void placeOn(const QRect& available, qreal devicePixelRatio);
    // Back from the notification area: icon hidden, window shown normally.
    void restoreWindow();
    // Clears the list texts, tells a running scan to stop and ends the program.
    void exitAction();

    page::ScanPage* scanPage() const;
    page::ResultsPage* resultsPage() const;
    page::MainPage* mainPage() const;
    page::QuarantinePage* quarantinePage() const;
    page::SettingsPage* settingsPage() const;
    page::HistoryPage* historyPage() const;
    page::SchedulePage* schedulePage() const;
    page::AboutPage* aboutPage() const;
    page::FolderPage* folderPage() const;
    ScanController& scans() { return *scans_; }
    // Initialises the process watch and runs its first pass (start-up).
    void startProcessWatch();
    ProcessWatchController& processWatch() { return *watch_; }

signals:
    // The Exit action ran: the program is to end now.
    void exitRequested();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildMenus();
    void buildTrayIcon();
    void launchLiveUpdate();
    void switchAutoProtect();
    void showLanguagePanel();
    void chooseFlag(int index);
    void waitLettingEventsRun();
    // Right to left: the controls, the background picture and the menus
    // change sides.
    void applyDirection(Qt::LayoutDirection direction);
    // Moves the window's content into a scroll area the size of the window.
    void scrollContent();
    // Focuses the control page names as its focus proxy, else the first
    // control of page that Tab would reach.
    void focusFirstControl(QWidget* page);
    // Shown, not minimised, in front.
    void showNormally();

    void FreeLink7_Click();
    void FreeLink9_Click();
    void FreeLink10_Click();
    void FreeLink1_Click();
    void Image17_Click();
    void TrayArea1_Activated(int reason);
    void a8_Click();
    void a16_Click();
    void a5_Click();

    std::unique_ptr<Ui::MainWindow> ui_;
    startup::ScannerState& state_;
    std::string txtlang_;  // the language file the loaders read
    QPixmap background_;
    QScrollArea* scrollArea_ = nullptr;                    // only on a screen too small for the window
    Qt::LayoutDirection formDirection_ = Qt::LeftToRight;  // the form's places are mirrored for
    QMenu* az_ = nullptr;
    QMenu* w_h_ = nullptr;
    QSystemTrayIcon* TrayArea1_ = nullptr;
    QIcon Image27_;  // the tray icon while Auto Protect is off
    QIcon Image28_;  // the tray icon while it is on
    ScanController* scans_ = nullptr;
    ProcessWatchController* watch_ = nullptr;
};
