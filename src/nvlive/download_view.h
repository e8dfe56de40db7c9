#pragma once
// What the downloader needs of the window that shows a transfer: the
// download page's labels, buttons and progress bar, the "file exists"
// question, message boxes and the header window. The window implements it;
// tests record it.

#include <string>

namespace nvlive {

// The three answers of the "file exists" dialog.
enum class ExistChoice { Overwrite, Resume, Cancel };

// How a transfer ended; the downloader reports each transfer's end once.
enum class TransferOutcome { Completed, Failed, Aborted };

enum class DownloadLabel { Size, Recieve, Speed, Elapsed, Remaining };
enum class DownloadButton { Pause, Stop, Run };

struct TransferMessage {
    enum class Buttons { Ok, RetryCancel };
    bool critical = false;
    Buttons buttons = Buttons::Ok;
    std::string title;
    std::string text;
};

class DownloadView {
public:
    virtual ~DownloadView() = default;

    virtual ExistChoice askFileExists() = 0;
    // true when the user chose Retry.
    virtual bool showMessage(const TransferMessage& message) = 0;
    virtual void setHeaderText(const std::string& text) = 0;
    virtual void appendHeaderText(const std::string& text) = 0;
    virtual void setLabel(DownloadLabel label, const std::string& text) = 0;
    virtual void setButtonEnabled(DownloadButton button, bool enabled) = 0;
    virtual void setPauseCaption(const std::string& caption) = 0;
    virtual void setTimeLeftTimerEnabled(bool enabled) = 0;
    // The status text replaces the progress bar, and the other way round.
    virtual void showStatus(const std::string& text) = 0;
    virtual void showProgressBar() = 0;
    virtual void drawProgress(int percent) = 0;
    virtual void transferEnded(TransferOutcome outcome) = 0;
};

}  // namespace nvlive
