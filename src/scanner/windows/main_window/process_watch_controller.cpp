/*
 * Connects the process watch to the main window. The constructor starts Timer3 at 250 ms, and each
 * timeout runs one pass of the watch. The watch calls back through the WatchView overrides to stop
 * or restart Timer3, let events run, announce threats and report failures. Pop-ups and messages
 * are opened with zero-delay single shots, so they appear only after the pass that raised them has
 * returned. A worker's finished digest is queued to this object's thread, where the judging pass
 * runs.
 */
#include "scanner/windows/main_window/process_watch_controller.h"

#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "scanner/startup/scanner_state.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/threat_popup.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr int kWatchIntervalMs = 250;

}  // namespace

ProcessWatchController::ProcessWatchController(MainWindow& window, startup::ScannerState& state)
    : QObject(&window), window_(window), state_(state), Timer3_(new QTimer(&window)),
      watch_(state.lists, state.protectionOn, *this)
{
    Timer3_->setObjectName("Timer3");
    Timer3_->setInterval(kWatchIntervalMs);
    connect(Timer3_, &QTimer::timeout, this, [this] { watch_.Timer3_Timer(); });
    Timer3_->start();
}

void ProcessWatchController::start()
{
    // The first pass runs only when initialise succeeds; otherwise only the timer's passes follow.
    if (watch_.initialise())
        watch_.CheckProcesses();
}

void ProcessWatchController::pump()
{
    QCoreApplication::processEvents();
}

void ProcessWatchController::stopTimer3()
{
    Timer3_->stop();
}

void ProcessWatchController::startTimer3()
{
    Timer3_->start();
}

void ProcessWatchController::ShowThreatPopup(const protection::ThreatRecord& record, bool offerMarkSafe)
{
    window_.updateinformation();  // the threat count went up
    // The record is captured by value because the pop-up opens after the raising pass has returned
    // and its record is gone.
    QTimer::singleShot(0, this,
                       [this, record, offerMarkSafe] { ThreatPopup::ShowThreatPopup(state_, record, offerMarkSafe); });
}

void ProcessWatchController::tellFailure(std::string_view text)
{
    controls::MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.title = QStringLiteral("Norvane Anti Malware Scanner");
    request.text = controls::toQString(text);
    QTimer::singleShot(0, this, [this, request] { controls::showMessageBox(&window_, request); });
}

void ProcessWatchController::digestDone()
{
    // On a worker's thread: the pass runs on the window's.
    QMetaObject::invokeMethod(
        this, [this] { watch_.digestsDone(); }, Qt::QueuedConnection);
}
