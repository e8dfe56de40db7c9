#pragma once
// The download page of the LiveUpdate window: the drawn progress bar or
// the status text in its place, the size, speed and time values, the
// pause, stop and run buttons (hidden and disabled unless a window shows
// them), the progress and time-left timers, and the downloader they show.
// The page answers the downloader's questions with frmExist and message
// boxes, and keeps the header window frmHeader up to date.

#include "nvlive/download_view.h"
#include "nvlive/downloader.h"

#include <QWidget>

#include <memory>
#include <string>

class QTimer;

namespace Ui {
class DownloadPage;
}

namespace nvlive {

class FileExistsDialog;
class HeaderWindow;

class DownloadPage : public QWidget, private DownloadView {
    Q_OBJECT

public:
    explicit DownloadPage(QWidget* parent = nullptr);
    ~DownloadPage() override;

    Downloader& downloader() { return downloader_; }
    HeaderWindow& headerWindow() { return *header_; }
    // What the page last told the user during the transfer that is ending
    // (why it failed, when it did): read while transferFinished is
    // emitted, empty otherwise.
    const std::string& failureText() const { return failureText_; }

signals:
    // Once for every transfer the downloader starts.
    void transferFinished(nvlive::TransferOutcome outcome);
    // The progress timer showed the bytes written so far.
    void receivedChanged(double bytesWritten);

private:
    void cmdRun_Click();

    ExistChoice askFileExists() override;
    bool showMessage(const TransferMessage& message) override;
    void setHeaderText(const std::string& text) override;
    void appendHeaderText(const std::string& text) override;
    void setLabel(DownloadLabel label, const std::string& text) override;
    void setButtonEnabled(DownloadButton button, bool enabled) override;
    void setPauseCaption(const std::string& caption) override;
    void setTimeLeftTimerEnabled(bool enabled) override;
    void showStatus(const std::string& text) override;
    void showProgressBar() override;
    void drawProgress(int percent) override;
    void transferEnded(TransferOutcome outcome) override;

    std::unique_ptr<Ui::DownloadPage> ui_;
    QTimer* tmrUpdateProgress_;
    QTimer* tmrTimeLeft_;
    std::unique_ptr<HeaderWindow> header_;
    Downloader downloader_;
    std::string failureText_;
};

}  // namespace nvlive
