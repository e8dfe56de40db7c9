#pragma once
// The resumable downloader of LiveUpdate: one transfer at a time, over
// HTTP/1.0 on its own socket (directly or through the configured proxy) or,
// for "ftp://" locations, through the FTP client.
//
// An HTTP transfer sends one GET (with "Range: bytes=N-" when it resumes),
// takes the response header off the first bytes however they arrive,
// accepts only a 200 (a 206 starting at the offset asked for when resuming),
// and writes the body into the target file at the write position, opening
// and closing the file for each chunk so that a paused or stopped transfer
// leaves a complete file behind. The body ends at its Content-Length, or
// without one at the server's close; a body shorter than that, or than the
// catalogue's size when the server gives none, is a failure. A server that
// stays silent (or keeps the header coming) past the time-out fails too.
//
// Every transfer keeps the bounds of transfer_bounds.h: a server's length
// past the accepted size is refused before anything is written, a body
// without a length may not pass the catalogue's size (or, without one, the
// cap), and a body slower than the minimum rate for a whole time-out is
// ended. A transfer that failed because the server sent more than it may
// leaves no file it created (a resumed file stays, with nothing past the
// bound); other failures keep what arrived, for a resume.
// An existing target can be overwritten or resumed, with the last bytes
// fetched again ("Rollback Amount").
//
// Every transfer starts from a clean state: nothing of the one before it
// (resume offset, location, size, how it ended) carries over.
//
// The window drives the two timers (progress and time left) and the pause,
// stop and run buttons through the methods below; every end of
// a transfer is reported to the view exactly once, and the status timer's
// next tick after a completed transfer (HTTP or FTP) shows its end once.

#include "nvlive/download_view.h"
#include "nvlive/http_request.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/transfer_bounds.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QTcpSocket;
class QTimer;

namespace nvlive {

class FtpClient;

class Downloader : public QObject {
    Q_OBJECT

public:
    explicit Downloader(DownloadView& view, QObject* parent = nullptr);
    ~Downloader() override;

    // The download start: reads the settings, parses the location and
    // starts the transfer into targetFile. expectedSize comes from the
    // catalogue; 0 means unknown.
    void start(const std::string& url, const std::string& targetFile, double expectedSize);

    // The most a file without an announced size may hold, and the most a
    // server's own length may claim beyond the announced size.
    void setSizeCap(std::int64_t bytes) { sizeCap_ = bytes; }

    void StartUpdate(const std::string& url);
    void StartDownload(const std::string& target);

    // tmrUpdateProgress_Timer: the bytes received, the size and the bar,
    // as the progress timer ticks.
    void showTransferProgress();
    // tmrTimeLeft_Timer: each second, the elapsed and remaining time and the
    // speed, or the end of a completed transfer.
    void showTransferStatus();
    // cmdPause_Click: pauses a running transfer, or resumes a paused one.
    void pauseOrResume();
    // cmdStop_Click: the transfer is aborted.
    void stop();

    void CloseSocket();
    void Reset();

    double WritePosition() const { return writePosition_; }
    double ExpectedTotal() const { return expectedTotal_; }
    double ResumeOffset() const { return resumeOffset_; }
    bool ResumeRequested() const { return resumeRequested_; }
    double SpeedKBps() const { return speedKBps_; }
    const std::string& TargetFile() const { return targetFile_; }
    const std::string& UrlFileName() const { return urlFileName_; }
    const std::string& HeaderText() const { return headerText_; }
    const std::string& ServerHost() const { return serverHost_; }
    const std::string& ServerPort() const { return serverPort_; }
    bool FtpMode() const { return ftpMode_; }
    bool paused() const { return paused_; }

private:
    void beginTransfer();
    void clearResponse();
    void connectSocket();
    void onConnected();
    void onData();
    void receive(const char* data, std::size_t size);
    void onServerClosed();
    void onSocketError();
    void onTimeout();
    // The header is complete: checks the status, the length and the range,
    // and sets the positions.
    bool acceptHeader(const std::string& header);
    void writeBody(const char* data, std::size_t size);
    [[nodiscard]] bool writeChunk(const char* data, std::size_t size);
    // The whole body is in: the file ends where it does.
    void completeHttp();
    // The status timer's step for a completed transfer.
    void showCompleted();
    void updateSpeed();
    void fail(const std::optional<TransferMessage>& message);
    // The server sent more than it may: its bytes are not the file.
    void failOverrun(const std::string& why);
    // The catalogue's size in bytes (0: none).
    std::int64_t announcedBytes() const;
    void finish(TransferOutcome outcome);
    double bytesWritten() const { return writePosition_ > 0 ? writePosition_ - 1 : 0; }
    void tickElapsed();

    void runFtpDownload();

    DownloadView& view_;
    QTcpSocket* sckDownload_;
    // The connection and the header must come within the time-out; after
    // the header, the body may not pause for longer.
    QTimer* timeout_;
    LiveUpdateSettings settings_;

    std::string downloadUrl_;
    std::string serverHost_;
    std::string serverPort_;
    std::optional<HttpLocation> location_;
    std::string urlFileName_;
    std::string targetFile_;
    bool resumeRequested_ = false;
    double resumeOffset_ = 0;
    double writePosition_ = 0;
    double expectedTotal_ = 0;
    double expectedSize_ = 0;
    bool sizeKnown_ = false;
    std::int64_t sizeCap_ = kDefaultSizeCap;

    QElapsedTimer startTime_;
    double speedKBps_ = 0;
    int percent_ = 0;
    std::string headerText_;
    std::string headerBuffer_;
    bool headerDone_ = false;
    std::optional<std::int64_t> bodyLimit_;  // the body's length, when the server gives it
    std::int64_t bodyStart_ = 0;             // where the body goes in the file
    std::int64_t bodyBytes_ = 0;
    std::int64_t fileLimit_ = 0;  // the most the file may hold
    RateWatch rate_;              // of the body
    bool completed_ = false;      // the status timer has yet to show the end
    bool ended_ = true;
    bool paused_ = false;

    bool ftpMode_ = false;
    std::unique_ptr<FtpClient> ftpClient_;
    bool ftpStopped_ = false;
    bool ftpDone_ = false;

    long long elapsedSeconds_ = 0;
    long long elapsedMinutes_ = 0;
    long long elapsedHours_ = 0;
};

}  // namespace nvlive
