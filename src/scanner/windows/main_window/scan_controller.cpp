/*
 * Connects the engine's scan loop, sources and modes to the main window's widgets, acting as both
 * the scan view and the mode view the engine calls back into. The constructor builds the engine
 * objects in dependency order, wires the window's buttons, timers and hidden folder field to the
 * modes, and adds click handling to the area rows. Widgets are found by object name through a
 * cache, so the engine addresses controls by their names. Area row state lives in the row widgets
 * plus areaThreats_, which nameAreaControls turns into accessible names after each change.
 */
#include "scanner/windows/main_window/scan_controller.h"

#include "controls/focus_label.h"
#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "platform/vendor_host.h"
#include "scanner/shell/language.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/main_window/folder_page.h"
#include "scanner/windows/main_window/main_page.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/results_controller.h"
#include "scanner/windows/main_window/results_page.h"
#include "scanner/windows/main_window/results_page_adapter.h"
#include "scanner/windows/main_window/scan_page.h"
#include "scanner/windows/pictures.h"
#include "scanner/windows/shown_path.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <array>

namespace {

// Both timers tick at this rate, and a folder arriving mid-scan is retried after five ticks.
constexpr int kTimerInterval = 100;  // ms, the clock and the animation
constexpr int kAreaRows = 4;
// The widgets of one area row, by the row's suffix.
constexpr std::array<const char*, 4> kRowWidgets{"picStatus_", "lblCount_", "picLevel_", "picMarker_"};
// The caption and description labels of each row.
constexpr std::array<std::array<int, 2>, kAreaRows> kRowLabels{{{11, 14}, {21, 22}, {3, 4}, {1, 2}}};
constexpr std::array<const char*, 5> kNavigation{"FreeLink7", "FreeLink9", "FreeLink13", "FreeLink14",
                                                 "chameleonButton4"};

// Area rows are laid out in the order of the ScanArea enumerators, so an area's value is its row
// index.
int rowOf(engine::ScanArea area)
{
    return static_cast<int>(area);
}

}  // namespace

ScanController::ScanController(MainWindow& window, startup::ScannerState& state) : QObject(&window), window_(window)
{
    // Each engine object takes references to those built before it, so this order must hold: the
    // lookup before the loop, the loop before the three sources, and all of them before the modes.
    lookup_ = std::make_unique<engine::VendorLookup>(platform::vendorHost(), engine::machineId());
    loop_ = std::make_unique<engine::ScanLoop>(state.lists, *this, *lookup_);
    processes_ = std::make_unique<engine::ProcessScan>(*loop_, *this);
    folders_ = std::make_unique<engine::FolderScans>(*loop_, *this);
    folders_->listFoldersAside();
    registry_ = std::make_unique<engine::RegistryScans>(*loop_, *this);
    modes_ = std::make_unique<engine::ScanModes>(*loop_, *this, *this, *processes_, *folders_, *registry_);
    auto text = [](std::string_view key) {
        return shell::languageText(shell::currentLanguageFile(), shell::kWindowTextsSection, key);
    };
    loop_->languageText = text;
    modes_->languageText = text;
    // Built after the registry scans because it keeps a reference to their found records.
    results_ = std::make_unique<ResultsController>(*window.resultsPage(), state, *loop_, registry_->foundRecords);

    // Both timers are children of this object and are deleted with it; the modes decide when they
    // run.
    tmrTime_ = new QTimer(this);
    tmrTime_->setObjectName("tmrTime");
    tmrTime_->setInterval(kTimerInterval);
    connect(tmrTime_, &QTimer::timeout, this, [this] { modes_->tmrTime_Timer(); });
    Timer5_ = new QTimer(this);
    Timer5_->setObjectName("Timer5");
    Timer5_->setInterval(kTimerInterval);
    connect(Timer5_, &QTimer::timeout, this, [this] { modes_->Timer5_Timer(); });

    // Hidden, so it only receives text set from code; its change signal is the way a folder is
    // handed in.
    txtstart_ = new QLineEdit(&window);
    txtstart_->setObjectName("txtstart");
    txtstart_->setAccessibleName("Folder to scan from outside");
    txtstart_->hide();
    connect(txtstart_, &QLineEdit::textChanged, this, &ScanController::txtstart_Change);

    auto button = [&](const char* name) { return window.findChild<QAbstractButton*>(name); };
    connect(button("FreeLink4"), &QAbstractButton::clicked, this, [this] { modes_->quickScan(); });
    connect(button("FreeLink5"), &QAbstractButton::clicked, this, [this] { modes_->smartScan(); });
    connect(button("FreeLink6"), &QAbstractButton::clicked, this, [this] { modes_->customScan(); });
    connect(button("cmdPause"), &QAbstractButton::clicked, this, [this] { modes_->pauseResume(); });
    connect(button("cmdCancel"), &QAbstractButton::clicked, this, [this] { modes_->cancel(); });
    connect(window.folderPage(), &page::FolderPage::startScanning, this,
            [this](const QString& folder) { modes_->startScanning(controls::toBytes(folder)); });
    connect(window.folderPage(), &page::FolderPage::cancelled, this, [this] { modes_->returnToMainPage(); });
    connect(&window, &MainWindow::exitRequested, this, [this] { modes_->exitRequested(); });

    // Each row's caption labels get the click filter below, and its count label's activated signal
    // opens the results too.
    for (int row = 0; row < kAreaRows; ++row) {
        for (int number : kRowLabels[std::size_t(row)])
            label("Label60_" + QString::number(number))->installEventFilter(this);
        // The count is the row's control for the keyboard as well.
        connect(control<controls::FocusLabel>("lblCount_" + QString::number(row)), &controls::FocusLabel::activated,
                this, [this] { modes_->areaLabelClick(); });
    }
    button("cmdPause")->setIcon(pictures::icon("pause"));
    // Starts with pause disabled, the now-checking line hidden, and the folder caption hidden by
    // passing an empty folder.
    setPauseEnabled(false);
    setNowCheckingVisible(false);
    showFolderToScan({});
}

ScanController::~ScanController() = default;

QWidget* ScanController::widget(const QString& name) const
{
    // A missing name inserts a null entry, so a widget not found yet is searched for again on the
    // next call.
    QWidget*& found = controls_[name];
    if (!found)
        found = window_.findChild<QWidget*>(name);
    return found;
}

bool ScanController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the caption labels carry this filter, so any mouse release on one opens the results and
    // is consumed; every other event goes on as usual.
    if (event->type() == QEvent::MouseButtonRelease) {
        modes_->areaLabelClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ScanController::txtstart_Change()
{
    const QString folder = txtstart_->text();
    // Empty text carries no folder.
    if (folder.isEmpty())
        return;
    // While a scan runs, the folder is written back after 500 ms, which calls this again; the
    // retries repeat until the scan has ended.
    if (modes_->running()) {
        // A folder handed over during a scan is scanned once that ends.
        QTimer::singleShot(kTimerInterval * 5, this, [this, folder] { txtstart_->setText(folder); });
    } else {
        modes_->txtstart_Change(controls::toBytes(folder));
    }
    // Cleared with signals blocked so the clearing does not call this again; the retry above
    // captured the folder by value because the field is emptied here.
    QSignalBlocker blocker(txtstart_);
    txtstart_->clear();
}

void ScanController::setLabel(std::string_view control, std::string_view text)
{
    if (QLabel* shown = label(controls::toQString(control)))
        shown->setText(controls::toQString(text));
}

void ScanController::setProgressMaximum(int maximum)
{
    auto* bar = control<QProgressBar>("pb1");
    // A negative maximum gives the range 0 to 0; each new maximum also restarts the bar at zero.
    bar->setRange(0, std::max(maximum, 0));
    bar->setValue(0);
}

void ScanController::setProgress(int value)
{
    control<QProgressBar>("pb1")->setValue(value);
}

void ScanController::addResultRow(const engine::ResultRow& row)
{
    auto* view3 = control<QTreeWidget>("view3");
    const QString path = shown::path(row.path);
    // Giving the view as parent appends the item as its last top-level row, with name, path and
    // action taken as its three columns.
    auto* item = new QTreeWidgetItem(view3, {shown::name(row.fileName, path), path, page::outcomeText(row.outcome)});
    // Setting a check state makes the first column show a tick box, starting unticked.
    item->setCheckState(0, Qt::Unchecked);
    item->setIcon(0, pictures::icon("status_threat"));
}

// The marker of a threat-level bar at its low or its high end; the high
// end is the far end in reading direction.
void ScanController::moveMarker(QWidget* bar, QWidget* marker, bool highEnd)
{
    // The two flags differ exactly when the marker belongs at the right edge: the high end of a
    // left-to-right bar, or the low end of a right-to-left one.
    const bool right = highEnd != bar->isRightToLeft();
    // Only the x position changes.
    marker->move(right ? bar->x() + bar->width() - marker->width() : bar->x(), marker->y());
}

void ScanController::nameAreaControls()
{
    auto text = [](const char* key) {
        return controls::toQString(shell::languageText(shell::currentLanguageFile(), shell::kWindowTextsSection, key));
    };
    const QString threats = text("280");
    for (int row = 0; row < kAreaRows; ++row) {
        const QString number = QString::number(row);
        // The row's first caption label names it.
        const QString caption = label("Label60_" + QString::number(kRowLabels[std::size_t(row)][0]))->text().trimmed();
        label("lblCount_" + number)
            ->setAccessibleName(caption + ' ' + threats + ' ' + label("lblCount_" + number)->text());
        // With no status yet, the picture is named by the caption alone; otherwise the language
        // text chosen by the threat flag follows the caption.
        const std::optional<bool> status = areaThreats_[std::size_t(row)];
        label("picStatus_" + number)
            ->setAccessibleName(status ? caption + ": " + text(*status ? "282" : "281") : caption);
    }
}

void ScanController::setAreaThreats(engine::ScanArea area, int count)
{
    const QString row = QString::number(rowOf(area));
    label("lblCount_" + row)->setText(QString::number(count));
    nameAreaControls();
    // With no threats the marker stays where it is; showAreaRows puts it back at the low end when
    // rows are reset.
    if (count > 0) {
        QWidget* bar = widget("picLevel_" + row);
        QLabel* marker = label("picMarker_" + row);
        moveMarker(bar, marker, true);
    }
}

void ScanController::pump()
{
    QCoreApplication::processEvents();
}

void ScanController::showMessage(std::string_view title, std::string_view text)
{
    controls::showMessageBox(&window_,
                             {QMessageBox::Information, controls::toQString(title), controls::toQString(text),
                              QMessageBox::Ok, QMessageBox::Ok});
}

void ScanController::setStatusLine(std::string_view text)
{
    setLabel("Label2", text);
}

void ScanController::showAreaRows(engine::ScanMode mode)
{
    // The Custom Scan row shows in the place of the first row.
    const int firstY = label("Label60_11")->y();
    // Rows are 44 pixels apart: with the custom row at index 3 and Label60_11 at y 100, the custom
    // row's own place is y 232.
    const int customY = firstY + (rowOf(engine::ScanArea::CustomScan)) * 44;
    for (int row = 0; row < kAreaRows; ++row) {
        // Custom shows only the custom row, Quick only row 0, and every other mode rows 0 to 2.
        const bool shown = mode == engine::ScanMode::Custom ? row == rowOf(engine::ScanArea::CustomScan)
            : mode == engine::ScanMode::Quick               ? row == 0
                                                            : row < 3;
        // The shift is measured from the custom row's current caption position, so repeated calls
        // land it at the same place rather than adding up: Custom brings it to the first row's
        // height, other modes return it to its own place.
        const int shift = row == rowOf(engine::ScanArea::CustomScan)
            ? (mode == engine::ScanMode::Custom ? firstY : customY) - label("Label60_1")->y()
            : 0;
        QList<QWidget*> widgets;
        for (int number : kRowLabels[std::size_t(row)])
            widgets << label("Label60_" + QString::number(number));
        for (const char* prefix : kRowWidgets)
            widgets << widget(prefix + QString::number(row));
        for (QWidget* widget : widgets) {
            widget->move(widget->x(), widget->y() + shift);
            widget->setVisible(shown);
        }
        // Every row, shown or not, starts over: count 0, marker at the low end, empty status
        // picture, no status recorded.
        label("lblCount_" + QString::number(row))->setText("0");
        QWidget* bar = widget("picLevel_" + QString::number(row));
        QLabel* marker = label("picMarker_" + QString::number(row));
        moveMarker(bar, marker, false);
        label("picStatus_" + QString::number(row))->clear();
        areaThreats_[std::size_t(row)].reset();
    }
    nameAreaControls();
}

void ScanController::setAreaStatus(engine::ScanArea area, bool threats)
{
    QLabel* cell = label("picStatus_" + QString::number(rowOf(area)));
    cell->setPixmap(
        pictures::pixmap(threats ? "status_threat" : "status_clean", cell->size(), cell->devicePixelRatioF()));
    // Recorded so nameAreaControls can name the picture by its status.
    areaThreats_[std::size_t(rowOf(area))] = threats;
    nameAreaControls();
}

void ScanController::showAnimationFrame(engine::ScanArea area, int frame)
{
    QLabel* cell = label("picStatus_" + QString::number(rowOf(area)));
    // Frame numbers are padded to two digits: frame 7 gives animation_07, while frame 123 keeps
    // all three digits.
    const QString name = QString("animation_%1").arg(frame, 2, 10, QChar('0'));
    cell->setPixmap(pictures::pixmap(name, cell->size(), cell->devicePixelRatioF()));
}

void ScanController::setAnimationRunning(bool running)
{
    running ? Timer5_->start() : Timer5_->stop();
}

void ScanController::setClockRunning(bool running)
{
    running ? tmrTime_->start() : tmrTime_->stop();
}

void ScanController::showElapsedTime(std::string_view text)
{
    // "10:05:3" over the three labels.
    const QStringList parts = controls::toQString(text).split(':');
    // A missing part gives an empty string, so "10:05" clears the tenths label.
    label("lblMinutes")->setText(parts.value(0));
    label("lblSeconds")->setText(parts.value(1));
    label("lblTenths")->setText(parts.value(2));
}

void ScanController::setNavigationEnabled(bool enabled)
{
    for (const char* name : kNavigation) {
        // Names not found in the window are skipped.
        if (auto* navigation = widget(name))
            navigation->setEnabled(enabled);
    }
}

void ScanController::setPauseEnabled(bool enabled)
{
    auto* pause = control<QAbstractButton>("cmdPause");
    // Read before disabling, because disabling the focused button moves the focus away.
    QWidget* focused = window_.focusWidget();
    const bool onScanPage = focused && window_.scanPage()->isAncestorOf(focused);
    pause->setEnabled(enabled);
    // The focus is placed deliberately only when it was on the scan page and pause is being
    // disabled.
    if (onScanPage && !enabled)
        focusAfterScan();
}

void ScanController::focusAfterScan()
{
    // The first count with threats opens the results; without one, Cancel
    // leads back. Left alone, the focus would move on to the privacy link.
    for (int row = 0; row < kAreaRows; ++row) {
        QLabel* count = label("lblCount_" + QString::number(row));
        // Hidden rows and rows still reading 0 are passed over; the first other row gets the
        // focus.
        if (count->isVisible() && count->text() != "0") {
            count->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    widget("cmdCancel")->setFocus(Qt::OtherFocusReason);
}

void ScanController::showPaused(bool paused)
{
    auto* pause = control<QAbstractButton>("cmdPause");
    pause->setText(paused ? "Resume" : "Pause");
    pause->setIcon(pictures::icon(paused ? "resume" : "pause"));
}

void ScanController::setDeleteEnabled(bool enabled)
{
    // The results page's buttons belong to the threat response; the scans
    // only enable its delete button when new rows may come.
    widget("Command15")->setEnabled(enabled);
}

void ScanController::setNowCheckingVisible(bool visible)
{
    label("Label1")->setVisible(visible);
}

void ScanController::clearResultRows()
{
    // Removes every result row, including any the user had ticked.
    control<QTreeWidget>("view3")->clear();
}

void ScanController::showPage(engine::ScanPage page)
{
    // A value outside the four cases leaves the current page shown.
    switch (page) {
    case engine::ScanPage::Main:
        window_.showPage(window_.mainPage());
        break;
    case engine::ScanPage::Scan:
        window_.showPage(window_.scanPage());
        break;
    case engine::ScanPage::Folder:
        window_.showPage(window_.folderPage());
        break;
    case engine::ScanPage::Results:
        window_.showPage(window_.resultsPage());
        break;
    }
}

void ScanController::showFolderToScan(std::string_view folder)
{
    QLabel* caption = label("lblFolder");
    caption->setText("Folder to be scanned : " + shown::path(folder));
    // An empty folder hides the caption; the constructor uses this to start with it hidden.
    caption->setVisible(!folder.empty());
}

void ScanController::showMainWindow()
{
    window_.restoreWindow();
}

void ScanController::refreshInformation()
{
    window_.updateinformation();
}
