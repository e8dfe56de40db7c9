/*
 * Runs the main window of the scanner. It stacks every page in one spot and shows one at a time,
 * and it handles the navigation links, the two menus, the notification-area icon and the language
 * panel. The constructor builds the form and its pictures, creates the scan and process-watch
 * controllers, and wires every control. load then runs the start-up order through LoadView.
 * loadTexts fetches the captions, accessible names and layout direction for the chosen language,
 * and it runs again whenever the language changes. When the screen is smaller than the design
 * size, placement moves all the controls into a scroll area.
 */
#include "scanner/windows/main_window/main_window.h"

#include "controls/accessible_roles.h"
#include "controls/keyboard.h"
#include "controls/message_box.h"
#include "controls/mirroring.h"
#include "controls/text_conversion.h"
#include "controls/trans_form.h"
#include "controls/twips.h"
#include "controls/window_colours.h"
#include "controls/window_placement.h"
#include "platform/files.h"
#include "scanner/shell/language.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_page.h"
#include "scanner/shell/vendor_links.h"
#include "scanner/startup/information_panel.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/startup/window_texts.h"
#include "scanner/windows/captions.h"
#include "scanner/windows/main_window/about_page.h"
#include "scanner/windows/main_window/folder_page.h"
#include "scanner/windows/main_window/history_page.h"
#include "scanner/windows/main_window/main_page.h"
#include "scanner/windows/main_window/process_watch_controller.h"
#include "scanner/windows/main_window/quarantine_page.h"
#include "scanner/windows/main_window/results_page.h"
#include "scanner/windows/main_window/scan_controller.h"
#include "scanner/windows/main_window/scan_page.h"
#include "scanner/windows/main_window/schedule_page.h"
#include "scanner/windows/main_window/settings_page.h"
#include "scanner/windows/notification_area.h"
#include "scanner/windows/pictures.h"
#include "ui_main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QUrl>

namespace {

// A twip is a twentieth of a point, so 11355 by 7350 twips is about 7.9 by 5.1 inches, turned into
// pixels by twipsToPixels.
constexpr int kWidthTwips = 11355;
constexpr int kHeightTwips = 7350;
// This is where the language panel's top-left corner goes inside the form.
constexpr QPoint kLanguagePanelTwips{9120, 360};
constexpr int kRaiseTwips = 100;  // the window sits this far above the middle of the screen
const QString kTrayTip = "Norvane Anti Malware Scanner";

// The full design size in pixels; both the window and any scroll content use it.
QSize designSize()
{
    return {controls::twipsToPixels(kWidthTwips), controls::twipsToPixels(kHeightTwips)};
}

// The load steps of Form6 as the start-up order calls them.
class LoadView : public startup::MainWindowLoadView {
public:
    // The window must outlive the view; load builds the view on the stack only for the length of
    // the start-up run.
    explicit LoadView(MainWindow& window) : window_(window) {}
    void loadTexts() override { window_.loadTexts(); }
    // Showing the main page goes through the same handler as the Home link.
    void showMainPage() override { window_.FreeLink8_Click(); }
    void placeWindow() override { window_.placeWindow(); }
    void updateInformation() override { window_.updateinformation(); }
    // A warning from start-up is shown as a modal box over the main window, titled like the tray
    // tip.
    void showWarning(std::string_view text) override
    {
        controls::MessageRequest request;
        request.icon = QMessageBox::Warning;
        request.title = kTrayTip;
        request.text = controls::toQString(text);
        controls::showMessageBox(&window_, request);
    }

private:
    MainWindow& window_;
};

}  // namespace

MainWindow::MainWindow(startup::ScannerState& state, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainWindow>()), state_(state)
{
    // Before the form is built: building it already tells screen readers about the window.
    controls::setAccessibleRole(*this, QAccessible::Window);
    ui_->setupUi(this);
    controls::ownColours(*this);
    controls::prepareForKeyboard(*this);
    setFixedSize(designSize());
    setWindowIcon(pictures::icon("app_icon"));
    // The background is rendered once at the window's size; paintEvent draws it, and
    // applyDirection may later mirror it.
    background_ = pictures::pixmap("background", size(), devicePixelRatioF());
    // TransForm receives the background picture; the window mask is later removed by
    // scrollContent, which notes that the picture's shape no longer fits.
    new controls::TransForm(this, background_);

    ui_->picLogo->setPixmap(pictures::pixmap("app_icon", ui_->picLogo->size(), devicePixelRatioF()));
    struct Picture {
        controls::FreeLink* control;
        const char* name;
    };
    for (auto [control, name] :
         {Picture{ui_->Image20, "language_arrow"}, Picture{ui_->Image17, "help"}, Picture{ui_->FreeLink10, "about"},
          Picture{ui_->Image10, "minimise"}, Picture{ui_->Image9, "close"}, Picture{ui_->FreeLink8, "home"},
          Picture{ui_->FreeLink7, "settings"}, Picture{ui_->FreeLink13, "quarantine"},
          Picture{ui_->FreeLink14, "history"}, Picture{ui_->FreeLink9, "live_update"},
          Picture{ui_->FreeLink11, "exit"}}) {
        // Each navigation and title-bar control gets its named icon at 18 by 18 pixels.
        control->setIcon(pictures::icon(name));
        control->setIconSize({18, 18});
    }
    ui_->Image18->setIconSize({24, 16});
    // The form must hold an Image21_N flag and a Label3_N name for every N below the flag count; a
    // click on either chooses language N.
    for (int i = 0; i < int(shell::kLanguageFlags.size()); ++i) {
        auto* flag = findChild<controls::FreeLink*>("Image21_" + QString::number(i));
        auto* name = findChild<controls::FreeLink*>("Label3_" + QString::number(i));
        flag->setIcon(pictures::flag(std::size_t(i)));
        flag->setIconSize({24, 16});
        connect(flag, &QAbstractButton::clicked, this, [this, i] { chooseFlag(i); });
        connect(name, &QAbstractButton::clicked, this, [this, i] { chooseFlag(i); });
    }

    // Image28_ is the tray icon while protection is on, and Image27_ while it is off.
    Image27_ = pictures::icon("protection_off");
    Image28_ = pictures::icon("protection_on");
    // The menus are built before the tray icon, because the icon takes az_ as its context menu.
    buildMenus();
    buildTrayIcon();

    connect(ui_->FreeLink8, &QAbstractButton::clicked, this, &MainWindow::FreeLink8_Click);
    connect(ui_->FreeLink7, &QAbstractButton::clicked, this, &MainWindow::FreeLink7_Click);
    // Quarantine, history and schedule only switch pages; their own showEvent handlers do any
    // loading.
    connect(ui_->FreeLink13, &QAbstractButton::clicked, this, [this] { showPage(ui_->Frame5); });
    connect(ui_->FreeLink14, &QAbstractButton::clicked, this, [this] { showPage(ui_->Frame8); });
    connect(ui_->chameleonButton4, &QAbstractButton::clicked, this, [this] { showPage(ui_->Frame9); });
    connect(ui_->FreeLink9, &QAbstractButton::clicked, this, &MainWindow::FreeLink9_Click);
    connect(ui_->FreeLink10, &QAbstractButton::clicked, this, &MainWindow::FreeLink10_Click);
    connect(ui_->FreeLink11, &QAbstractButton::clicked, this, &MainWindow::exitAction);
    connect(ui_->FreeLink1, &QAbstractButton::clicked, this, &MainWindow::FreeLink1_Click);
    connect(ui_->Image18, &QAbstractButton::clicked, this, &MainWindow::showLanguagePanel);
    connect(ui_->Image20, &QAbstractButton::clicked, this, &MainWindow::showLanguagePanel);
    connect(ui_->Image17, &QAbstractButton::clicked, this, &MainWindow::Image17_Click);
    connect(ui_->Label600, &QAbstractButton::clicked, this, &MainWindow::Image17_Click);
    connect(ui_->Image10, &QAbstractButton::clicked, this, &MainWindow::hideToTray);
    connect(ui_->Image9, &QAbstractButton::clicked, this, &MainWindow::exitAction);
    connect(ui_->Frame7, &page::SettingsPage::languageChanged, this, &MainWindow::loadTexts);
    // The controllers are created last, after every page and menu they might reach exists.
    scans_ = new ScanController(*this, state_);
    watch_ = new ProcessWatchController(*this, state_);
    // focusFirstControl starts the scan page at its pause button through this proxy.
    ui_->Frame1->setFocusProxy(ui_->Frame1->findChild<QWidget*>("cmdPause"));
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    az_ = new QMenu(this);
    az_->setObjectName("az");
    // Object names set here let loadTexts and switchAutoProtect find the auto-protect item later
    // with findChild("a15").
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    // The desktop's way to reach a program in the notification area.
    QAction* open = addItem(az_, "openWindow", "Open Norvane Anti Malware");
    az_->addSeparator()->setObjectName("openSeparator");
    QAction* a1 = addItem(az_, "a1", "Run Live update");
    QAction* a8 = addItem(az_, "a8", "Quick Scan Now");
    az_->addSeparator()->setObjectName("a2");
    QAction* a16 = addItem(az_, "a16", "View Recent History");
    QAction* a15 = addItem(az_, "a15", "Disable Auto Protect");
    az_->addSeparator()->setObjectName("a7");
    QAction* a5 = addItem(az_, "a5", "About Norvane Anti Malware Scanner");
    QAction* a6 = addItem(az_, "a6", "Exit");
    connect(open, &QAction::triggered, this, &MainWindow::restoreWindow);
    connect(a1, &QAction::triggered, this, &MainWindow::launchLiveUpdate);
    connect(a8, &QAction::triggered, this, &MainWindow::a8_Click);
    connect(a16, &QAction::triggered, this, &MainWindow::a16_Click);
    connect(a15, &QAction::triggered, this, &MainWindow::switchAutoProtect);
    connect(a5, &QAction::triggered, this, &MainWindow::a5_Click);
    connect(a6, &QAction::triggered, this, &MainWindow::exitAction);

    // w_h_ is the small menu that drops down under the help label.
    w_h_ = new QMenu(this);
    w_h_->setObjectName("w_h");
    for (QMenu* menu : {az_, w_h_})
        controls::ownColours(*menu);
    QAction* w1 = addItem(w_h_, "w1", "Live update");
    QAction* w2 = addItem(w_h_, "w2", "About");
    connect(w1, &QAction::triggered, this, &MainWindow::launchLiveUpdate);
    connect(w2, &QAction::triggered, this, &MainWindow::FreeLink10_Click);
}

void MainWindow::buildTrayIcon()
{
    // The icon is only created here; it stays hidden until hideToTray shows it.
    TrayArea1_ = new QSystemTrayIcon(Image28_, this);
    TrayArea1_->setObjectName("TrayArea1");
    TrayArea1_->setToolTip(kTrayTip);
    TrayArea1_->setContextMenu(az_);
    connect(TrayArea1_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { TrayArea1_Activated(int(reason)); });
}

// Start-up steps call back into this window through LoadView, in the order runMainWindowLoad sets.
void MainWindow::load(startup::StartupCallouts& callouts)
{
    LoadView view(*this);
    startup::runMainWindowLoad(view, callouts, state_);
    // At start a blank "last update" reads "-"; later refreshes show it as stored.
    ui_->Frame4->findChild<QLabel*>("Label30")->setText(
        controls::toQString(startup::lastUpdateAtStart(shell::readSetting(shell::Setting::LastUpdate))));
}

void MainWindow::startProcessWatch()
{
    watch_->start();
}

void MainWindow::showAtStart(bool minimised)
{
    // When a start in the notification area is asked for, the window is not shown, and hideToTray
    // decides between the tray and a minimised window.
    if (minimised) {
        hideToTray();
        return;
    }
    show();
}

void MainWindow::showPage(QWidget* page)
{
    // Hiding the focused control hands the focus on at once, so it is noted first.
    QWidget* focused = focusWidget();
    // Every page is drawn at the main page's position, so whichever one shows fills the same area.
    page->move(ui_->Frame4->pos());
    for (QWidget* other :
         {static_cast<QWidget*>(ui_->Frame1), static_cast<QWidget*>(ui_->Frame2), static_cast<QWidget*>(ui_->Frame4),
          static_cast<QWidget*>(ui_->Frame5), static_cast<QWidget*>(ui_->Frame7), static_cast<QWidget*>(ui_->Frame8),
          static_cast<QWidget*>(ui_->Frame9), static_cast<QWidget*>(ui_->Frame12),
          static_cast<QWidget*>(ui_->Frame13)}) {
        if (other != page)
            other->hide();
    }
    page->show();
    // The navigation entry of the page shows as the current one; pages
    // without an entry of their own (scan, results, folder, schedule,
    // about) leave none lit.
    struct Entry {
        QWidget* page;
        controls::FreeLink* link;
    };
    for (auto [entryPage, link] :
         {Entry{ui_->Frame4, ui_->FreeLink8}, Entry{ui_->Frame7, ui_->FreeLink7}, Entry{ui_->Frame5, ui_->FreeLink13},
          Entry{ui_->Frame8, ui_->FreeLink14}, Entry{nullptr, ui_->FreeLink9}}) {
        // FreeLink9 is paired with no page, and page is never null here, so live update is never
        // lit.
        link->setChecked(entryPage == page);
    }
    // Focus left on a page that went away moves into the page shown, never
    // on to the next control in the chain (the privacy link).
    if (focused == nullptr || !focused->isVisible() || !focused->isEnabled())
        focusFirstControl(page);
}

// The search stays inside the page. If no control there can take the focus, the focus is left
// where it is.
void MainWindow::focusFirstControl(QWidget* page)
{
    // A page names the control it starts at by its focus proxy.
    if (QWidget* start = page->focusProxy(); start && start->isVisible() && start->isEnabled()) {
        start->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus chain is circular, so walking it from the page comes back to the page and ends.
    for (QWidget* next = page->nextInFocusChain(); next != page; next = next->nextInFocusChain()) {
        if (!page->isAncestorOf(next))
            continue;
        // Only controls that accept Tab focus count, so labels and pictures are skipped.
        if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void MainWindow::FreeLink8_Click()
{
    // The Home link hands the decision of what to show to the scan modes, so a running scan can
    // keep its own page.
    scans_->modes().mainPageAction();
}

void MainWindow::updateinformation()
{
    ui_->Frame4->showInformation(startup::informationPanel(txtlang_));
}

void MainWindow::loadTexts()
{
    // The language file is read first, because every lookup below uses txtlang_.
    txtlang_ = shell::currentLanguageFile();
    ui_->Image18->setIcon(pictures::flag(shell::flagIndex(txtlang_)));
    // The count of files scanned so far is passed on, so that captions containing the count keep
    // it after a language change.
    const int filesScanned = scans_->loop().counters.filesScanned;
    const std::vector<startup::Caption> windowTexts =
        startup::mainWindowCaptions(txtlang_, shell::WindowLoader, filesScanned);
    // The direction is applied before the captions, so mirroring happens on the controls that are
    // about to be relabelled.
    applyDirection(captions::direction(windowTexts));
    captions::apply(this, windowTexts);
    captions::apply(this, startup::mainWindowCaptions(txtlang_, shell::AboutLoader, filesScanned));
    captions::apply(this, startup::mainWindowCaptions(txtlang_, shell::FolderLoader, filesScanned));
    // Only the off state replaces a15's caption here, with key 177, the same key switchAutoProtect
    // uses when it turns protection off.
    if (!state_.protectionOn)
        captions::setCaption(findChild<QAction*>("a15"),
                             controls::toQString(shell::languageText(txtlang_, shell::kWindowTextsSection, "177")));
    // Screen readers hear the pictures and counts in the language of the captions.
    captions::applyAccessibleNames(this, startup::mainWindowCaptions(txtlang_, shell::AccessibleNames, filesScanned));
    auto text = [this](const char* key) {
        return controls::toQString(shell::languageText(txtlang_, shell::kWindowTextsSection, key));
    };
    // Keys 283 and 284 become the spoken names of the protected and at-risk status pictures.
    ui_->Frame4->setStatusNames(text("283"), text("284"));
    scans_->nameAreaControls();
}

void MainWindow::applyDirection(Qt::LayoutDirection direction)
{
    // Message boxes and menus follow the program's direction; the window's
    // own direction follows the program's at once, so the form's places
    // keep their own record of the direction they were made for.
    QGuiApplication::setLayoutDirection(direction);
    // Mirroring runs only on a real change, so asking twice for the same direction does not flip
    // the form back.
    if (direction == formDirection_)
        return;
    formDirection_ = direction;
    setLayoutDirection(direction);
    az_->setLayoutDirection(direction);
    w_h_->setLayoutDirection(direction);
    // Once the controls have moved into the scroll area, they are mirrored inside its content
    // widget, not in the window.
    controls::mirrorForm(scrollArea_ != nullptr ? scrollArea_->widget() : this);
    // The picture has the navigation column on the side the buttons are on.
    QImage picture = background_.toImage().mirrored(true, false);
    const qreal ratio = background_.devicePixelRatio();
    background_ = QPixmap::fromImage(picture);
    // The pixel ratio is copied over to the new pixmap, so it keeps the same logical size when it
    // is drawn.
    background_.setDevicePixelRatio(ratio);
    if (scrollArea_ != nullptr) {
        // After scrolling was set up, the content widget's palette shows the background, so it has
        // to get the new picture too.
        QPalette palette = scrollArea_->widget()->palette();
        palette.setBrush(QPalette::Window, QBrush(background_));
        scrollArea_->widget()->setPalette(palette);
    }
    update();
}

void MainWindow::hideToTray()
{
    // Without a notification area the window is only minimised, so it is never hidden with no icon
    // to bring it back.
    if (!NotificationArea::available()) {
        if (!isMinimized())
            showMinimized();
        return;
    }
    hide();
    // The tray icon shows only while the window is hidden; restoreWindow hides it again.
    TrayArea1_->show();
}

void MainWindow::restoreWindow()
{
    TrayArea1_->hide();
    showNormally();
}

void MainWindow::showNormally()
{
    // Only the minimised flag is cleared, and any other window state is kept.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::exitAction()
{
    // The shared state is told first, then pending events get up to 1 ms to run before
    // exitRequested is emitted. The tray icon is hidden so it does not stay behind after the
    // window goes.
    state_.prepareExit();
    waitLettingEventsRun();
    TrayArea1_->hide();
    emit exitRequested();
}

page::ScanPage* MainWindow::scanPage() const
{
    // Each accessor returns a page owned by the form; the pointers stay valid for the window's
    // life.
    return ui_->Frame1;
}
page::ResultsPage* MainWindow::resultsPage() const
{
    return ui_->Frame2;
}
page::MainPage* MainWindow::mainPage() const
{
    return ui_->Frame4;
}
page::QuarantinePage* MainWindow::quarantinePage() const
{
    return ui_->Frame5;
}
page::SettingsPage* MainWindow::settingsPage() const
{
    return ui_->Frame7;
}
page::HistoryPage* MainWindow::historyPage() const
{
    return ui_->Frame8;
}
page::SchedulePage* MainWindow::schedulePage() const
{
    return ui_->Frame9;
}
page::AboutPage* MainWindow::aboutPage() const
{
    return ui_->Frame12;
}
page::FolderPage* MainWindow::folderPage() const
{
    return ui_->Frame13;
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The base handler runs first, so isMinimized() already reflects the new state. A minimise
    // then goes to the tray only when a notification area exists.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && NotificationArea::available())
        hideToTray();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing always goes through exitAction, the same as the Exit item and the close button.
    event->accept();
    exitAction();
}

void MainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is drawn at the top-left corner; once scrolling is set up, the content widget
    // paints it from its palette instead.
    painter.drawPixmap(0, 0, background_);
}

void MainWindow::placeWindow()
{
    QScreen* screen = this->screen();
    if (screen == nullptr)
        return;
    // The window stays where it is if it is not on any screen.
    placeOn(screen->availableGeometry(), screen->devicePixelRatio());
}

void MainWindow::placeOn(const QRect& available, qreal devicePixelRatio)
{
    const controls::Placement placement =
        controls::placeWindow(available, devicePixelRatio, designSize(), controls::twipsToPixels(kRaiseTwips),
                              style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The scroll area is made only once, the first time a placement needs it; later placements
    // just resize it to fill the window.
    if (placement.scrolls && scrollArea_ == nullptr)
        scrollContent();
    setFixedSize(placement.geometry.size());
    if (scrollArea_ != nullptr)
        scrollArea_->setGeometry(rect());
    move(placement.geometry.topLeft());
}

void MainWindow::scrollContent()
{
    auto* content = new QWidget;
    content->setObjectName("picContent");
    content->setFixedSize(designSize());
    // The background scrolls with the controls drawn on it.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setBrush(QPalette::Window, QBrush(background_));
    content->setPalette(palette);
    // Only direct children move into the content widget. Top-level children such as the menus stay
    // where they are.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;  // the menus pop up on their own
        // setParent hides a widget, so each child's hidden flag is noted and set again. Pages that
        // were hidden stay hidden, and the shown page stays visible.
        const bool hidden = child->isHidden();
        child->setParent(content);
        child->setHidden(hidden);
    }
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName("scrollContent");
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidget(content);
    scrollArea_->show();
    // The picture's shape no longer fits a window cut to the screen.
    clearMask();
}

void MainWindow::launchLiveUpdate()
{
    std::string folder = platform::applicationFolder();
    // The program is looked up in the application folder. If either path cannot be resolved, or
    // the process fails to start, started is false and an error box is shown.
    std::optional<std::filesystem::path> program = platform::resolvePath(folder + "\\nvlive.exe");
    std::optional<std::filesystem::path> workingFolder = platform::resolvePath(folder);
    bool started = program && workingFolder
        && QProcess::startDetached(QString::fromStdString(program->string()), {},
                                   QString::fromStdString(workingFolder->string()));
    if (!started)
        controls::showMessageBox(this, {QMessageBox::Critical, "Error update", "Live update software not found !"});
}

void MainWindow::switchAutoProtect()
{
    // The menu caption, the tray icon and the status picture all follow the new state. Key 178 is
    // used when protection is now on and 177 when it is off.
    state_.protectionOn = !state_.protectionOn;
    captions::setCaption(findChild<QAction*>("a15"),
                         controls::toQString(shell::languageText(txtlang_, shell::kWindowTextsSection,
                                                                 state_.protectionOn ? "178" : "177")));
    TrayArea1_->setIcon(state_.protectionOn ? Image28_ : Image27_);
    ui_->Frame4->showProtected(state_.protectionOn);
}

void MainWindow::showLanguagePanel()
{
    // The panel is placed before it is shown, so a change of direction since the last opening
    // cannot leave it in the wrong spot.
    controls::moveInForm(
        ui_->Picture4,
        {controls::twipsToPixels(kLanguagePanelTwips.x()), controls::twipsToPixels(kLanguagePanelTwips.y())});
    // Each click toggles the panel, and raise keeps it above the pages it overlaps.
    ui_->Picture4->setVisible(!ui_->Picture4->isVisible());
    ui_->Picture4->raise();
}

void MainWindow::chooseFlag(int index)
{
    // The panel closes even when saving the choice fails; in that case the texts stay in the old
    // language.
    ui_->Picture4->hide();
    if (auto failure = shell::languageChosen(shell::kLanguageFlags[std::size_t(index)].fileName)) {
        page::showSettingNotSaved(this, *failure);
        return;
    }
    loadTexts();
}

void MainWindow::waitLettingEventsRun()
{
    // Pending events get at most 1 ms, so the window can repaint without the caller waiting on a
    // long queue.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void MainWindow::FreeLink7_Click()
{
    showPage(ui_->Frame7);
    // The page is shown first, then its controls are filled from the stored settings.
    ui_->Frame7->loadFromStore();
}

void MainWindow::FreeLink9_Click()
{
    launchLiveUpdate();
}

void MainWindow::FreeLink10_Click()
{
    // The version and the about captions are set again before the page appears, so they match the
    // current language and scan count.
    ui_->Frame12->showVersion();
    captions::apply(this,
                    startup::mainWindowCaptions(txtlang_, shell::AboutLoader, scans_->loop().counters.filesScanned));
    showPage(ui_->Frame12);
}

void MainWindow::FreeLink1_Click()
{
    QDesktopServices::openUrl(QUrl(controls::toQString(shell::privacyPage())));
}

void MainWindow::Image17_Click()
{
    // The help menu drops down at the lower-left corner of the help label.
    w_h_->popup(ui_->Label600->mapToGlobal(QPoint(0, ui_->Label600->height())));
}

void MainWindow::TrayArea1_Activated(int reason)
{
    // A notification-area host of today's desktops reports a left click as
    // Trigger (activation) and never a double click, so both show the
    // window; the right button opens az (the icon's own menu).
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        restoreWindow();
}

void MainWindow::a8_Click()
{
    // The window is restored and allowed to repaint before the main page is chosen. Then the Quick
    // Scan button is triggered, as if it had been clicked.
    restoreWindow();
    waitLettingEventsRun();
    FreeLink8_Click();
    ui_->Frame4->startQuickScan();
}

void MainWindow::a16_Click()
{
    // Shown as "restore" shows it, minimised or not; the icon stays.
    showPage(ui_->Frame8);
    showNormally();
}

void MainWindow::a5_Click()
{
    // Unlike the restore item, this uses show() only, so it does not clear a minimised state or
    // hide the tray icon.
    FreeLink10_Click();
    show();
}
