#pragma once
// Form6, the main window: one page shown at a time at the same place, the
// navigation column, the banner with the language flag, help menu, about,
// minimise and close pictures, the notification-area icon TrayArea1 with
// its menu az, and the launcher of LiveUpdate. Each page is its own class
// (form6/frameN.*), placed by form6.ui.

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>

class QMenu;
class QSystemTrayIcon;
namespace page {
class Frame1;
class Frame2;
class Frame4;
class Frame5;
class Frame7;
class Frame8;
class Frame9;
class Frame12;
class Frame13;
}  // namespace page

namespace Ui {
class Form6;
}
namespace startup {
struct ScannerState;
class StartupCallouts;
}  // namespace startup

class Form6 : public QWidget {
    Q_OBJECT

public:
    explicit Form6(startup::ScannerState& state, QWidget* parent = nullptr);
    ~Form6() override;

    // The load steps of the window, in their order.
    void load(startup::StartupCallouts& callouts);
    // Shows the window; minimised: only the notification-area icon shows.
    void showAtStart(bool minimised);

    startup::ScannerState& state() { return state_; }

    // Moves page to the main page's place, shows it and hides every other page.
    void showPage(QWidget* page);
    // The main page (FreeLink8).
    void FreeLink8_Click();
    // Refreshes the information panel of the main page.
    void updateinformation();
    // The window, about-page and folder-page texts of the current language.
    void loadTexts();
    // Hides the window to the notification area; where the desktop has no
    // notification area the window is minimised the ordinary way, so that
    // it stays reachable.
    void hideToTray();
    // Centred horizontally, a little above the middle of the free screen.
    void placeWindow();
    // Back from the notification area: icon hidden, window shown normally.
    void restoreWindow();
    // Clears the list texts, tells a running scan to stop and ends the program.
    void exitAction();

    page::Frame1* frame1() const;
    page::Frame2* frame2() const;
    page::Frame4* frame4() const;
    page::Frame5* frame5() const;
    page::Frame7* frame7() const;
    page::Frame8* frame8() const;
    page::Frame9* frame9() const;
    page::Frame12* frame12() const;
    page::Frame13* frame13() const;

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

    void FreeLink7_Click();
    void FreeLink9_Click();
    void FreeLink10_Click();
    void FreeLink1_Click();
    void Image17_Click();
    void TrayArea1_Activated(int reason);
    void a8_Click();
    void a16_Click();
    void a5_Click();

    std::unique_ptr<Ui::Form6> ui_;
    startup::ScannerState& state_;
    std::string txtlang_;  // the language file the loaders read
    QPixmap background_;
    QMenu* az_ = nullptr;
    QMenu* w_h_ = nullptr;
    QSystemTrayIcon* TrayArea1_ = nullptr;
};
