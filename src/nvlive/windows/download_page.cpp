/*
 * Implements the download view for its own Downloader. The downloader calls the private view
 * methods to fill labels, swap the status text and progress bar, toggle buttons and ask questions,
 * while the page's buttons and two timers call back into the downloader. The progress timer fires
 * every millisecond and the time-left timer every second, and both run from construction on. Each
 * transferEnded call is relayed as transferFinished, and the last message text is kept in
 * failureText_ only until that signal returns.
 */
#include "nvlive/windows/download_page.h"

#include "controls/keyboard.h"
#include "controls/message_box.h"
#include "controls/text_conversion.h"
#include "controls/window_colours.h"
#include "nvlive/windows/file_exists_dialog.h"
#include "nvlive/windows/header_window.h"
#include "ui_download_page.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

namespace nvlive {

DownloadPage::DownloadPage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::DownloadPage>()), tmrUpdateProgress_(new QTimer(this)),
      tmrTimeLeft_(new QTimer(this)), header_(std::make_unique<HeaderWindow>()), downloader_(*this)
{
    ui_->setupUi(this);
    controls::ownColours(*this);
    controls::prepareForKeyboard(*this);
    ui_->lblStatus->hide();
    tmrUpdateProgress_->setObjectName("tmrUpdateProgress");
    // A 1 ms interval refreshes the progress as often as the event loop allows.
    tmrUpdateProgress_->setInterval(1);
    tmrTimeLeft_->setObjectName("tmrTimeLeft");
    tmrTimeLeft_->setInterval(1000);
    connect(tmrUpdateProgress_, &QTimer::timeout, &downloader_, &Downloader::showTransferProgress);
    connect(tmrTimeLeft_, &QTimer::timeout, &downloader_, &Downloader::showTransferStatus);
    connect(ui_->cmdPause, &QPushButton::clicked, &downloader_, &Downloader::pauseOrResume);
    connect(ui_->cmdStop, &QPushButton::clicked, &downloader_, &Downloader::stop);
    connect(ui_->cmdRun, &QPushButton::clicked, this, &DownloadPage::cmdRun_Click);
    tmrUpdateProgress_->start();
    tmrTimeLeft_->start();
}

DownloadPage::~DownloadPage() = default;

void DownloadPage::cmdRun_Click()
{
    // Opens the downloaded target file with whatever the desktop associates with it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(controls::toQString(downloader_.TargetFile())));
}

ExistChoice DownloadPage::askFileExists()
{
    // A modal dialog on the stack, parented to the page's top-level window and destroyed once its
    // answer is returned.
    FileExistsDialog dialog(window());
    return dialog.ask();
}

bool DownloadPage::showMessage(const TransferMessage& message)
{
    // Every message is remembered, so the last one shown before the transfer ends is what
    // failureText returns.
    failureText_ = message.text;
    const bool retryCancel = message.buttons == TransferMessage::Buttons::RetryCancel;
    const auto answer = controls::showMessageBox(
        this,
        {message.critical ? QMessageBox::Critical : QMessageBox::NoIcon, controls::toQString(message.title),
         controls::toQString(message.text), retryCancel ? QMessageBox::Retry | QMessageBox::Cancel : QMessageBox::Ok,
         retryCancel ? QMessageBox::Cancel : QMessageBox::Ok});
    // Only a Retry answer returns true; Cancel, or any answer from an Ok-only box, gives false.
    return answer == QMessageBox::Retry;
}

void DownloadPage::setHeaderText(const std::string& text)
{
    header_->setText(text);
}

void DownloadPage::appendHeaderText(const std::string& text)
{
    header_->appendText(text);
}

void DownloadPage::setLabel(DownloadLabel label, const std::string& text)
{
    QLabel* target = nullptr;
    switch (label) {
    case DownloadLabel::Size:
        target = ui_->lblSize;
        break;
    case DownloadLabel::Recieve:
        target = ui_->lblRecieve;
        break;
    case DownloadLabel::Speed:
        target = ui_->lblSpeed;
        break;
    case DownloadLabel::Elapsed:
        target = ui_->lblElapsed;
        break;
    case DownloadLabel::Remaining:
        target = ui_->lblRemaining;
        break;
    }
    target->setText(controls::toQString(text));
    // When the received label changes and bytes have been written, the page also reports the write
    // position minus one: a position of 1025 emits 1024.
    if (label == DownloadLabel::Recieve && downloader_.WritePosition() > 0)
        emit receivedChanged(downloader_.WritePosition() - 1);
}

void DownloadPage::setButtonEnabled(DownloadButton button, bool enabled)
{
    switch (button) {
    case DownloadButton::Pause:
        ui_->cmdPause->setEnabled(enabled);
        break;
    case DownloadButton::Stop:
        ui_->cmdStop->setEnabled(enabled);
        break;
    case DownloadButton::Run:
        ui_->cmdRun->setEnabled(enabled);
        break;
    }
}

void DownloadPage::setPauseCaption(const std::string& caption)
{
    ui_->cmdPause->setText(controls::toQString(caption));
}

void DownloadPage::setTimeLeftTimerEnabled(bool enabled)
{
    if (enabled)
        tmrTimeLeft_->start();
    else
        tmrTimeLeft_->stop();
}

void DownloadPage::showStatus(const std::string& text)
{
    // The status text and the progress bar share one spot: showStatus hides the bar, and
    // showProgressBar hides the text.
    ui_->picDownloadProgress->hide();
    ui_->lblStatus->setText(controls::toQString(text));
    ui_->lblStatus->show();
}

void DownloadPage::showProgressBar()
{
    ui_->lblStatus->hide();
    ui_->picDownloadProgress->show();
}

void DownloadPage::drawProgress(int percent)
{
    ui_->picDownloadProgress->draw(percent);
}

void DownloadPage::transferEnded(TransferOutcome outcome)
{
    // The signal goes out before the text is cleared, so listeners can read failureText during the
    // emission and find it empty afterwards.
    emit transferFinished(outcome);
    failureText_.clear();
}

}  // namespace nvlive
