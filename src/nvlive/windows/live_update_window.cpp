/*
 * Hosts the frameless LiveUpdate wizard: five page frames, the offered and selected tool lists,
 * the menus and the embedded download page. An UpdateRun, created with this window as its view,
 * drives the steps by calling showPage, showOffered, showSelection and the other view methods.
 * Buttons, list clicks and the download page's signals are forwarded to it. The exit buttons, the
 * Exit menu item, the close event and a child instance's programEnded all lead to endProgram,
 * which runs once and emits programEnded.
 */
#include "nvlive/windows/live_update_window.h"

#include "controls/accessible_roles.h"
#include "controls/keyboard.h"
#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "controls/window_colours.h"
#include "nvlive/downloader.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"
#include "nvlive/update_run.h"
#include "nvlive/windows/checking_animation.h"
#include "nvlive/windows/download_page.h"
#include "nvlive/windows/header_window.h"
#include "nvlive/windows/proxy_window.h"
#include "ui_live_update_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

namespace nvlive {

namespace {

// The site address comes from a build-time macro, and both the link label and the welcome text
// derive from it.
const QString kWebSite = QStringLiteral(NORVANE_WEB_SITE);

// Column indexes of View1: only ToolName is visible, and the other columns hold the item's data
// hidden.
enum View1Column { ToolName, Exe, Size, Location, Ver, Desc };

// Where a label keeps the accessible name it has while it shows nothing.
constexpr const char* kIdleName = "norvaneIdleAccessibleName";

QIcon picture(const char* name)
{
    // A name such as "exit" loads ":/nvlive/exit.svg" from the compiled resources.
    return QIcon(QStringLiteral(":/nvlive/%1.svg").arg(QLatin1String(name)));
}

QString siteName()
{
    const QString host = QUrl(kWebSite).host();
    // When the value does not parse to a URL with a host, the whole string is shown instead.
    return host.isEmpty() ? kWebSite : host;
}

// Message texts break lines with CR, CR LF or LF; a label wants LF.
QString shownText(const std::string& text)
{
    QString shown = controls::toQString(text);
    // CR LF is replaced first; replacing the lone CR first would turn "a\r\nb" into "a\n\nb", with
    // an extra blank line.
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}

// A label whose text changes is announced by what it shows; while it shows
// nothing it keeps the name that says what it is for.
void showLabelText(QLabel& label, const QString& text)
{
    // The label's designed accessible name is saved once, on the first call, so later empty texts
    // can restore it.
    if (!label.property(kIdleName).isValid())
        label.setProperty(kIdleName, label.accessibleName());
    label.setText(text);
    label.setAccessibleName(text.isEmpty() ? label.property(kIdleName).toString() : text);
}

}  // namespace

LiveUpdateWindow::LiveUpdateWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::LiveUpdateWindow>())
{
    // Before the form is built: building it already tells screen readers about the window.
    controls::setAccessibleRole(*this, QAccessible::Window);
    ui_->setupUi(this);
    controls::ownColours(*this);
    controls::prepareForKeyboard(*this);
    // Locks the window at the size the form was designed with.
    setFixedSize(size());
    setWindowIcon(picture("app_icon"));
    ui_->Image6->setPixmap(picture("app_icon").pixmap(ui_->Image6->size()));
    // The filter lets a drag on this picture move the window.
    ui_->Image6->installEventFilter(this);
    ui_->Image5->setIcon(picture("exit"));
    ui_->Image9->setIcon(picture("close"));
    for (auto* image : {ui_->Image5, ui_->Image9})
        image->setIconSize({18, 18});
    ui_->Label9->setText(siteName());
    showLabelText(*ui_->Label19,
                  "1) you will be connected to " + siteName()
                      + " update server, so you could check if there are any available updates.\n\n"
                        "2) Then all available updates will be displayed and you could select any updates to "
                        "download.\n\n"
                        "3)  Filescope Liveupdate then will download and update the desired tools.");

    ui_->View1->setHeaderLabels({"Tool name", "exe", "size", "location", "ver", "desc"});
    // Hides columns Exe through Desc, which relies on their order in View1Column.
    for (int column = Exe; column <= Desc; ++column)
        ui_->View1->setColumnHidden(column, true);
    ui_->View2->setHeaderLabels({"update description", "Received Kbytes", "Total Size"});
    ui_->View2->setColumnWidth(0, 220);
    ui_->View2->setColumnWidth(1, 120);

    buildMenus();
    // Created after the menus and before the connections that target it; this window is its parent
    // and frees it.
    run_ = new UpdateRun(*this, downloadPage().downloader(), this);

    connect(ui_->chameleonButton1, &QPushButton::clicked, run_, &UpdateRun::checkForUpdates);
    connect(ui_->chameleonButton4, &QPushButton::clicked, this, &LiveUpdateWindow::chameleonButton4_Click);
    connect(ui_->alabutton2, &QPushButton::clicked, this, &LiveUpdateWindow::chameleonButton4_Click);
    connect(ui_->chameleonButton2, &QPushButton::clicked, run_, &UpdateRun::startDownloading);
    connect(ui_->Command1, &QPushButton::clicked, run_, &UpdateRun::checkProductVersion);
    // Cancel, the third chameleon button and both banner pictures all end the program.
    connect(ui_->alabutton1, &QPushButton::clicked, this, &LiveUpdateWindow::endNow);
    connect(ui_->chameleonButton3, &QPushButton::clicked, this, &LiveUpdateWindow::endNow);
    connect(ui_->Image5, &QAbstractButton::clicked, this, &LiveUpdateWindow::endNow);
    connect(ui_->Image9, &QAbstractButton::clicked, this, &LiveUpdateWindow::endNow);
    connect(ui_->Label9, &QAbstractButton::clicked, this, &LiveUpdateWindow::Label9_Click);
    connect(ui_->View1, &QTreeWidget::itemChanged, this, &LiveUpdateWindow::View1_ItemCheck);
    connect(ui_->View1, &QTreeWidget::itemClicked, this, &LiveUpdateWindow::View1_ItemClick);
    // The lambda reads failureText while transferFinished is being emitted, the only time the page
    // keeps it filled.
    connect(&downloadPage(), &DownloadPage::transferFinished, run_,
            [this](TransferOutcome outcome) { run_->transferEnded(outcome, downloadPage().failureText()); });
    connect(&downloadPage(), &DownloadPage::receivedChanged, run_, &UpdateRun::transferProgress);

    // Runs last, since it calls run_ and reads widgets that must already exist.
    Form_Load();
}

LiveUpdateWindow::~LiveUpdateWindow() = default;

DownloadPage& LiveUpdateWindow::downloadPage()
{
    return *ui_->downloadPage;
}

void LiveUpdateWindow::Form_Load()
{
    // Set while the window is still hidden, so no re-show is needed here.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    run_->load();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres the window on the primary screen: a 1920x1080 screen at the origin and a 600x400
        // window give a position of 660, 340.
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        // When the settings yield a location from the clipboard text, it fills the URL box;
        // otherwise the box keeps its designed text.
        if (const auto location = clipboardLocation(readLiveUpdateSettings(), controls::toBytes(clipboard->text())))
            ui_->txtURL->setText(controls::toQString(*location));
    }
    // The progress picture is found by its object name and then repainted.
    ui_->downloadPage->findChild<QWidget*>("picDownloadProgress")->update();
}

void LiveUpdateWindow::buildMenus()
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName("menuBar");
    // The bar is placed by hand: 26 pixels tall, starting at y 60 and as wide as the window.
    bar->setGeometry(0, 60, width(), 26);
    // The helper gives each action an object name so it can be looked up later.
    auto addItem = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    QMenu* file = bar->addMenu("&File");
    file->setObjectName("mnuFile");
    connect(addItem(file, "mnuNewInstanceFile", "&New Instance"), &QAction::triggered, this,
            &LiveUpdateWindow::mnuNewInstanceFile_Click);
    connect(addItem(file, "showheader", "&Show Header"), &QAction::triggered, this, [this] {
        downloadPage().headerWindow().show();
        downloadPage().headerWindow().raise();
    });
    connect(addItem(file, "mnuExit", "E&xit"), &QAction::triggered, this, &LiveUpdateWindow::endNow);

    mnuSettings_ = bar->addMenu("&Settings");
    mnuSettings_->setObjectName("mnuSettings");
    mnuSettingsProxy_ = addItem(mnuSettings_, "mnuSettingsProxy", "&Proxy Server");
    mnuSettingsProxy_->setCheckable(true);
    // The item opens the proxy window; its check mark only reflects the stored setting, which is
    // refreshed each time the menu opens.
    connect(mnuSettingsProxy_, &QAction::triggered, this, &LiveUpdateWindow::chameleonButton4_Click);
    // The FTP and download options have no window of their own.
    addItem(mnuSettings_, "mnuftpoptions", "&Ftp Options")->setEnabled(false);
    addItem(mnuSettings_, "mnuDownloadOptions", "&Download Options")->setEnabled(false);
    connect(mnuSettings_, &QMenu::aboutToShow, this, &LiveUpdateWindow::settingsMenuOpened);
    for (QMenu* menu : {file, mnuSettings_})
        controls::ownColours(*menu);
}

void LiveUpdateWindow::settingsMenuOpened()
{
    const std::string use = RegistrySettings{}.read(platform::HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Use", "0");
    // Checked only when the stored value reads as 1; a missing value defaults to "0".
    mnuSettingsProxy_->setChecked(numericValue(use) == 1);
}

void LiveUpdateWindow::chameleonButton4_Click()
{
    // While proxy_ is set, a second request raises that window instead of opening another.
    if (proxy_) {
        proxy_->raise();
        return;
    }
    proxy_ = new ProxyWindow(this);
    proxy_->setAttribute(Qt::WA_DeleteOnClose);
    // Disables this window so that only the proxy window takes input.
    setEnabled(false);
    proxy_->show();
}

void LiveUpdateWindow::mnuNewInstanceFile_Click()
{
    // An independent top-level instance, deleted when closed; ending it also ends this window
    // through programEnded.
    auto* instance = new LiveUpdateWindow;
    instance->setAttribute(Qt::WA_DeleteOnClose);
    connect(instance, &LiveUpdateWindow::programEnded, this, &LiveUpdateWindow::endNow);
    instance->show();
}

void LiveUpdateWindow::View1_ItemCheck(QTreeWidgetItem* item, int column)
{
    // itemChanged also fires for text changes in other columns; only the check box column counts.
    if (column != ToolName)
        return;
    // The row index is the item's top-level position, which follows the order in which showOffered
    // added the entries.
    run_->setItemChecked(ui_->View1->indexOfTopLevelItem(item), item->checkState(ToolName) == Qt::Checked);
}

void LiveUpdateWindow::View1_ItemClick(QTreeWidgetItem* item)
{
    run_->itemClicked(ui_->View1->indexOfTopLevelItem(item));
}

void LiveUpdateWindow::Label9_Click()
{
    QDesktopServices::openUrl(QUrl(kWebSite));
}

void LiveUpdateWindow::endNow()
{
    endProgram();
}

void LiveUpdateWindow::closeEvent(QCloseEvent* event)
{
    endProgram();
    // Accepting lets the close go ahead once the program has been ended.
    event->accept();
}

bool LiveUpdateWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window has no title bar: the picture in its banner moves it.
    if (watched == ui_->Image6) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            dragging_ = true;
            // The offset from the window's corner to the cursor is kept, so the window follows the
            // grab point instead of jumping to the cursor.
            dragOffset_ = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove:
            if (dragging_)
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
            // Moves are consumed only during a drag; the release ends the drag and still passes
            // the event on.
            return dragging_;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            return false;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LiveUpdateWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().mid().color());
    // Shrinking the rectangle by one pixel keeps the right and bottom border lines inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LiveUpdateWindow::showPage(UpdatePage page)
{
    QWidget* shown = nullptr;
    switch (page) {
    case UpdatePage::Welcome:
        shown = ui_->Frame3;
        break;
    case UpdatePage::Checking:
        shown = ui_->Frame2;
        break;
    case UpdatePage::List:
        shown = ui_->Frame1;
        break;
    case UpdatePage::Progress:
        shown = ui_->fraDownloadProgress;
        break;
    case UpdatePage::Closing:
        shown = ui_->Frame5;
        break;
    }
    // Exactly one of the five frames stays visible.
    for (QWidget* frame :
         {static_cast<QWidget*>(ui_->Frame3), static_cast<QWidget*>(ui_->Frame2), static_cast<QWidget*>(ui_->Frame1),
          static_cast<QWidget*>(ui_->fraDownloadProgress), static_cast<QWidget*>(ui_->Frame5)})
        frame->setVisible(frame == shown);
    // The Cancel button ends the run wherever it is; once it is over, Finish does.
    ui_->alabutton1->setVisible(page != UpdatePage::Closing);
    // alabutton2, which opens the proxy window, is also hidden during the download.
    ui_->alabutton2->setVisible(page != UpdatePage::Closing && page != UpdatePage::Progress);
    // Focus moves to the next widget in the focus chain only when that widget lies inside the
    // shown frame.
    if (QWidget* first = shown->nextInFocusChain(); first && shown->isAncestorOf(first))
        first->setFocus();
}

void LiveUpdateWindow::setAnimationRunning(bool running)
{
    if (running)
        ui_->Animation1->play();
    else
        ui_->Animation1->stop();
}

void LiveUpdateWindow::setCheckingStatus(const std::string& text)
{
    showLabelText(*ui_->Label12, controls::toQString(text));
}

void LiveUpdateWindow::showOffered(const std::vector<CatalogueItem>& items)
{
    // Blocks itemChanged while the list fills, so setting each check box does not call
    // View1_ItemCheck.
    const QSignalBlocker quiet(ui_->View1);
    ui_->View1->clear();
    for (const CatalogueItem& entry : items) {
        auto* item = new QTreeWidgetItem(ui_->View1);
        item->setText(ToolName, controls::toQString(entry.toolName));
        item->setText(Exe, controls::toQString(entry.exe));
        item->setText(Size, controls::toQString(entry.size));
        item->setText(Location, controls::toQString(entry.location));
        item->setText(Ver, controls::toQString(entry.version));
        item->setText(Desc, controls::toQString(entry.desc));
        item->setIcon(ToolName, picture("live_update"));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every offered item starts checked.
        item->setCheckState(ToolName, Qt::Checked);
    }
}

void LiveUpdateWindow::setDescription(const std::string& text)
{
    ui_->Text5->setPlainText(controls::toQString(text));
}

void LiveUpdateWindow::showSelection(const std::vector<DownloadRow>& rows, const std::string& count,
                                     const std::string& total)
{
    // Rows are added in the given order, so the row index of setReceived refers to the same
    // position in rows.
    ui_->View2->clear();
    for (const DownloadRow& row : rows) {
        auto* item = new QTreeWidgetItem(ui_->View2);
        item->setText(0, controls::toQString(row.toolName));
        item->setText(1, controls::toQString(row.received));
        item->setText(2, controls::toQString(row.total));
        item->setIcon(0, picture("live_update"));
    }
    showLabelText(*ui_->Label14, controls::toQString(count));
    showLabelText(*ui_->Label15, controls::toQString(total));
}

void LiveUpdateWindow::setReceived(int row, const std::string& text)
{
    // A row outside the list gives no item and is ignored.
    if (QTreeWidgetItem* item = ui_->View2->topLevelItem(row))
        item->setText(1, controls::toQString(text));
}

void LiveUpdateWindow::setOverallProgress(int value, int maximum)
{
    // The maximum is set first, so the new value is checked against the new range rather than the
    // old one.
    ui_->Bar1->setMaximum(maximum);
    ui_->Bar1->setValue(value);
}

void LiveUpdateWindow::setClosingMessage(const std::string& text)
{
    showLabelText(*ui_->Label18, shownText(text));
}

void LiveUpdateWindow::setTopmost(bool topmost)
{
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topmost)
        return;
    const bool visible = isVisible();
    // Changing window flags hides a visible window, so it is shown again afterwards.
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible)
        show();
}

bool LiveUpdateWindow::showMessage(const UpdateMessage& message)
{
    controls::MessageRequest request;
    switch (message.icon) {
    case UpdateMessage::Icon::Information:
        request.icon = QMessageBox::Information;
        break;
    case UpdateMessage::Icon::Warning:
        request.icon = QMessageBox::Warning;
        break;
    case UpdateMessage::Icon::Critical:
        request.icon = QMessageBox::Critical;
        break;
    }
    request.title = controls::toQString(message.title);
    request.text = shownText(message.text);
    const bool yesNo = message.buttons == UpdateMessage::Buttons::YesNo;
    request.buttons = yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    request.defaultButton = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
    // Returns true only for Yes; an Ok box always gives false.
    return controls::showMessageBox(this, request) == QMessageBox::Yes;
}

void LiveUpdateWindow::pump()
{
    // Handles pending events for up to 20 ms, so the window can repaint and respond during long
    // steps of the run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void LiveUpdateWindow::endProgram()
{
    // Any later call from another exit route returns at once.
    if (ended_)
        return;
    ended_ = true;
    downloadPage().downloader().CloseSocket();
    run_->stop();
    if (proxy_)
        proxy_->close();
    downloadPage().headerWindow().hide();
    // Hidden, not closed, so closeEvent does not run from here.
    hide();
    // Emitted last, after the window is hidden; a parent instance connected to this signal then
    // ends as well.
    emit programEnded();
}

}  // namespace nvlive
