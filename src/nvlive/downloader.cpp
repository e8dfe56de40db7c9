/*
 * Runs a download for the LiveUpdate window, over HTTP through a QTcpSocket or over FTP through
 * FtpClient, writing the target file and reporting to a DownloadView. start resets state, reads
 * the settings and picks the server (the proxy or the URL's host), then StartDownload asks about
 * an existing file and chooses the protocol. HTTP runs on socket signals: onConnected sends the
 * request and onData feeds receive. receive collects the header, checks it in acceptHeader, and
 * streams the body through writeBody and writeChunk until the length or the server's close ends
 * it. FTP runs in runFtpDownload's retry loop. Endings go through fail or finish, and ended_ makes
 * each transfer report its end once.
 */
#include "nvlive/downloader.h"

#include "nvlive/ftp_client.h"
#include "nvlive/ftp_location.h"
#include "nvlive/http_response.h"
#include "nvlive/transfer_texts.h"
#include "platform/text.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace nvlive {

namespace {

// The expected size assumed when the catalogue gives none.
constexpr double kUnknownSize = 9'000'000;
// Title of the Retry/Cancel questions that the FTP loop asks.
constexpr std::string_view kMessageTitle = "Norvane Anti Malware LiveUpdate";
// A flood is handled in pieces of this size, and the socket stops reading
// from the network once it holds this much.
constexpr qint64 kReadPiece = 64 * 1024;
constexpr qint64 kSocketBuffer = 1024 * 1024;

TransferMessage notFoundMessage()
{
    return {false, TransferMessage::Buttons::Ok, "File Not Found",
            "The file requested was not found on the server!\r\n"
            "\r\n"
            "Possible Reasons:\r\n"
            "- File Does Not Exist On Server\r\n"
            "- URL Given Was Script And Data Returned Was Invalid\r\n"
            "- URL Entered Was Incorrect\r\n"
            "- Server Is Excessively Busy\r\n"
            "\r\n"
            "You may reattempt to download.  If its still failure then most likely invalid url."};
}

TransferMessage noResumingMessage()
{
    return {true, TransferMessage::Buttons::Ok, "No Resuming Support", "Server did not accept resuming."};
}

TransferMessage failedMessage(const std::string& why)
{
    return {true, TransferMessage::Buttons::Ok, "Download Failed", why};
}

// The status line of a header. Text without CR LF comes back whole, since find gives npos.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find("\r\n"));
}

}  // namespace

// The socket and timer are children of this object and die with it. The timer is single shot and
// is rearmed by each step that counts as progress.
Downloader::Downloader(DownloadView& view, QObject* parent)
    : QObject(parent), view_(view), sckDownload_(new QTcpSocket(this)), timeout_(new QTimer(this))
{
    sckDownload_->setObjectName("sckDownload");
    sckDownload_->setReadBufferSize(kSocketBuffer);
    timeout_->setSingleShot(true);
    connect(timeout_, &QTimer::timeout, this, &Downloader::onTimeout);
    connect(sckDownload_, &QTcpSocket::connected, this, &Downloader::onConnected);
    connect(sckDownload_, &QTcpSocket::readyRead, this, &Downloader::onData);
    connect(sckDownload_, &QTcpSocket::disconnected, this, &Downloader::onServerClosed);
    connect(sckDownload_, &QTcpSocket::errorOccurred, this, &Downloader::onSocketError);
}

// Signals are blocked before the abort, so the disconnect and error it raises cannot reach the
// handlers of an object being destroyed.
Downloader::~Downloader()
{
    sckDownload_->blockSignals(true);
    sckDownload_->abort();
}

// Order matters. beginTransfer clears the previous transfer, the settings choose proxy or direct,
// and StartUpdate replaces host and port from the URL only without a proxy. An expectedSize of
// zero or less means the size is unknown.
void Downloader::start(const std::string& url, const std::string& targetFile, double expectedSize)
{
    beginTransfer();
    settings_ = readLiveUpdateSettings();
    if (settings_.proxyUse) {
        serverHost_ = settings_.proxyIp;
        serverPort_ = settings_.proxyPort;
    } else {
        serverHost_ = url;
        serverPort_ = "80";
    }
    expectedSize_ = expectedSize;
    StartUpdate(url);
    view_.showProgressBar();
    StartDownload(targetFile);
}

// The socket is closed first, so no late signal from the old connection sees the new state.
void Downloader::beginTransfer()
{
    CloseSocket();
    downloadUrl_.clear();
    location_.reset();
    urlFileName_.clear();
    resumeRequested_ = false;
    resumeOffset_ = 0;
    writePosition_ = 0;
    expectedTotal_ = 0;
    sizeKnown_ = false;
    startTime_.invalidate();
    speedKBps_ = 0;
    percent_ = 0;
    headerText_.clear();
    clearResponse();
    completed_ = false;
    paused_ = false;
    ftpMode_ = false;
    ftpStopped_ = false;
    ftpDone_ = false;
}

// Clears only the response parsing, so each new connection, including one resuming after a pause,
// reads a fresh header.
void Downloader::clearResponse()
{
    headerBuffer_.clear();
    headerDone_ = false;
    bodyLimit_.reset();
    bodyStart_ = 0;
    bodyBytes_ = 0;
}

void Downloader::StartUpdate(const std::string& url)
{
    // writePosition_ runs one above the byte count (acceptHeader sets offset + 1). Zero, as Reset
    // leaves it, makes showTransferProgress show nothing.
    writePosition_ = 1;
    if (url.empty())
        return;
    downloadUrl_ = url;
    location_ = parseHttpLocation(url);
    // A URL that does not parse leaves location_ empty and the host as start set it; StartDownload
    // then refuses the HTTP path.
    if (location_) {
        urlFileName_ = location_->urlFileName;
        if (!settings_.proxyUse) {
            serverHost_ = location_->host;
            serverPort_ = std::to_string(location_->port);
        }
    }
}

void Downloader::StartDownload(const std::string& target)
{
    view_.setButtonEnabled(DownloadButton::Pause, true);
    view_.setButtonEnabled(DownloadButton::Stop, true);
    paused_ = false;
    // A location that cannot be downloaded does nothing: no question, and
    // an existing target stays as it is.
    const bool ftp = platform::startsWithIgnoringCase(downloadUrl_, "ftp://");
    // HTTP also needs a parsed location, because onConnected builds the request from *location_.
    const bool http = platform::startsWithIgnoringCase(downloadUrl_, "http://") && location_;
    if (!ftp && !http) {
        // ended_ is cleared so that finish reports this failure instead of ignoring it as a second
        // end of the previous transfer.
        ended_ = false;
        fail(failedMessage("The location cannot be downloaded:\r\n" + downloadUrl_));
        return;
    }

    std::error_code error;
    // An error while checking counts as no file, so no question is asked.
    if (std::filesystem::exists(target, error)) {
        switch (view_.askFileExists()) {
        case ExistChoice::Cancel:
            view_.setButtonEnabled(DownloadButton::Pause, false);
            view_.setButtonEnabled(DownloadButton::Stop, false);
            ended_ = false;
            finish(TransferOutcome::Aborted);
            return;
        case ExistChoice::Resume: {
            resumeRequested_ = true;
            // Example: a 5,000,000-byte partial file with a rollback of 100,000 resumes at
            // 4,900,000, fetching the tail again. No rollback is applied when it would reach the
            // file's start.
            resumeOffset_ = static_cast<double>(std::filesystem::file_size(target, error));
            const double amount = settings_.rollbackAmount;
            if (settings_.rollback && amount > 0 && amount < resumeOffset_)
                resumeOffset_ -= amount;
            break;
        }
        case ExistChoice::Overwrite:
            // Removed now because writeChunk opens without truncating, so the old file's tail
            // would otherwise remain after the new bytes.
            std::filesystem::remove(target, error);
            resumeRequested_ = false;
            break;
        }
    }
    targetFile_ = target;
    ftpMode_ = false;
    ended_ = false;

    // FTP locations always go to the FTP client, which connects directly:
    // an HTTP/1.0 proxy has no request form for them.
    if (ftp) {
        ftpMode_ = true;
        runFtpDownload();
    } else {
        connectSocket();
    }
}

void Downloader::connectSocket()
{
    CloseSocket();
    clearResponse();
    const long long port = numericValue(serverPort_);
    // An empty host, or a port outside 1 to 65535, fails before any connection is tried.
    if (serverHost_.empty() || port <= 0 || port > 65535) {
        fail(failedMessage("No server to connect to: \"" + serverHost_ + ":" + serverPort_ + "\""));
        return;
    }
    sckDownload_->connectToHost(QString::fromStdString(serverHost_), static_cast<quint16>(port));
    // Until the header arrives, this bounds connecting plus waiting for the response. Later
    // start() calls without an argument reuse this interval in seconds times 1000.
    timeout_->start(settings_.ftpTimeout * 1000);
}

void Downloader::onConnected()
{
    // A range is asked for only on a resume, from resumeOffset_ cut to whole bytes.
    HttpRequest request{*location_, settings_.proxyUse, std::nullopt};
    if (resumeRequested_)
        request.resumeFrom = static_cast<long long>(resumeOffset_);
    sckDownload_->write(QByteArray::fromStdString(requestText(request)));
    // The speed clock starts when the request is sent, so the server's response time counts toward
    // the speed.
    startTime_.start();
}

void Downloader::onData()
{
    // Read in pieces: whatever the server sends, no more than a piece and
    // the header's cap are held at once.
    while (!ended_ && sckDownload_->bytesAvailable() > 0) {
        const QByteArray piece = sckDownload_->read(kReadPiece);
        if (piece.isEmpty())
            return;
        receive(piece.constData(), static_cast<std::size_t>(piece.size()));
    }
}

void Downloader::receive(const char* data, std::size_t size)
{
    if (headerDone_) {
        writeBody(data, size);
        return;
    }
    // Starting three bytes before the old end finds a CR LF CR LF split across pieces without
    // rescanning. Example: 10 bytes held that end in CR LF CR start the search at 7.
    const std::size_t searchFrom = headerBuffer_.size() > 3 ? headerBuffer_.size() - 3 : 0;
    headerBuffer_.append(data, size);
    const auto end = headerBuffer_.find("\r\n\r\n", searchFrom);
    // A blank line past the cap counts as none. The buffer is then already over the cap, so the
    // transfer fails.
    if (end == std::string::npos || end > kMaxResponseHeaderBytes) {
        if (headerBuffer_.size() > kMaxResponseHeaderBytes)
            fail(failedMessage(headerFailureText(HeaderFailure::TooLarge)));
        return;
    }
    headerDone_ = true;
    const std::string header = headerBuffer_.substr(0, end);
    // Bytes after the blank line begin the body and are written once the header is accepted.
    const std::string rest = headerBuffer_.substr(end + 4);
    headerBuffer_.clear();
    if (!acceptHeader(header))
        return;
    // From here on the time-out measures the pauses between pieces of the
    // body, and the rate watch the pace of the pieces.
    timeout_->start();
    rate_.start();
    writeBody(rest.data(), rest.size());
}

bool Downloader::acceptHeader(const std::string& header)
{
    const auto parsed = parseResponseHeader(header);
    if (const auto* failure = std::get_if<HeaderFailure>(&parsed)) {
        fail(failedMessage(headerFailureText(*failure)));
        return false;
    }
    const ResponseHeader& response = std::get<ResponseHeader>(parsed);
    // 404, and a 200 in reply to a range request, get their own messages. Any status other than
    // the one expected (206 for a resume, 200 otherwise) fails with the status line.
    if (response.status == 404) {
        fail(notFoundMessage());
        return false;
    }
    if (resumeRequested_ && response.status == 200) {
        fail(noResumingMessage());
        return false;
    }
    if (response.status != (resumeRequested_ ? 206 : 200)) {
        fail(failedMessage("The server did not send the file:\r\n" + firstLine(header)));
        return false;
    }
    // The body is written as it comes: an encoded one would be saved as the
    // tool in its encoded form.
    if (!response.transferEncoding.empty() || !response.contentEncoding.empty()) {
        const std::string encoding =
            response.transferEncoding.empty() ? response.contentEncoding : response.transferEncoding;
        fail(failedMessage("The server sent the file encoded (" + encoding
                           + "); the downloader saves only files sent as they are."));
        return false;
    }
    const std::int64_t offset = resumeRequested_ ? static_cast<std::int64_t>(resumeOffset_) : 0;
    bodyLimit_ = response.contentLength;
    if (resumeRequested_) {
        // The rest of the file, from exactly the offset asked for, to its end.
        const auto& range = response.contentRange;
        // The server must restart exactly at the offset, or the file would get a gap or an
        // overlap.
        if (!range || range->first != offset) {
            fail(noResumingMessage());
            return false;
        }
        // Example: bytes 1000-1999/2000 give 1000. A Content-Length other than 1000, or a last
        // byte that is not total minus one, is refused, so a resume always runs to the file's end.
        const std::int64_t length = range->last - range->first + 1;
        if ((bodyLimit_ && *bodyLimit_ != length) || (range->total && range->last + 1 != *range->total)) {
            fail(failedMessage(headerFailureText(HeaderFailure::BadContentRange)));
            return false;
        }
        bodyLimit_ = length;
    }
    // The server's length of the whole file is believed up to the bound.
    std::optional<std::int64_t> stated;
    // The whole file's size is offset plus body, saturated at the int64 maximum rather than
    // overflowing.
    if (bodyLimit_)
        stated = *bodyLimit_ > std::numeric_limits<std::int64_t>::max() - offset
            ? std::numeric_limits<std::int64_t>::max()
            : offset + *bodyLimit_;
    // The resulting fileLimit_ bounds a body that has no Content-Length, in writeBody.
    const auto limit = fileSizeLimit(announcedBytes(), stated, sizeCap_);
    if (!limit) {
        fail(failedMessage(statedTooLargeText(*stated, announcedBytes(), sizeCap_)));
        return false;
    }
    fileLimit_ = *limit;
    bodyStart_ = offset;
    headerText_ += header;
    // Progress is measured against the catalogue's size, or the assumed size, plus the bytes
    // already on disk. sizeKnown_ records which one, for completeHttp's short-file check.
    sizeKnown_ = expectedSize_ > 0;
    const double expected = sizeKnown_ ? expectedSize_ : kUnknownSize;
    writePosition_ = static_cast<double>(offset) + 1;
    expectedTotal_ = expected + static_cast<double>(offset);
    view_.setHeaderText(headerText_);
    return true;
}

void Downloader::writeBody(const char* data, std::size_t size)
{
    // Bytes past the server's length are not part of the file; without a
    // length, bytes past the bound mean the server is not sending the file.
    if (bodyLimit_) {
        // Surplus bytes are dropped: with a length of 1000 and 900 bytes written, a 300-byte piece
        // writes 100.
        size =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), *bodyLimit_ - bodyBytes_));
    } else if (static_cast<std::int64_t>(size) > fileLimit_ - bodyStart_ - bodyBytes_) {
        failOverrun(sentTooMuchText(fileLimit_, announcedBytes()));
        return;
    }
    if (size > 0) {
        if (!writeChunk(data, size))
            return;
        // Each written piece rearms the time-out, so it measures silence, not the whole transfer.
        timeout_->start();
    }
    if (bodyLimit_ && bodyBytes_ >= *bodyLimit_) {
        completeHttp();
        return;
    }
    if (size == 0)
        return;
    // A text returned by rate_ fails the transfer with that text.
    if (const auto slow = rate_.arrived(static_cast<std::int64_t>(size), settings_.ftpTimeout))
        fail(failedMessage(*slow));
}

std::int64_t Downloader::announcedBytes() const
{
    // A size past what a file can hold announces nothing smaller than it.
    constexpr double kLargest = 9.0e18;
    // Written as !(x > 0) so that a NaN also counts as nothing announced.
    if (!(expectedSize_ > 0))
        return 0;
    // Clamped before the cast, because converting a double beyond int64's range is undefined.
    return expectedSize_ >= kLargest ? static_cast<std::int64_t>(kLargest) : static_cast<std::int64_t>(expectedSize_);
}

void Downloader::failOverrun(const std::string& why)
{
    // A resumed file held bytes before this transfer: it stays, with
    // nothing written past the bound.
    if (!resumeRequested_) {
        std::error_code ignored;
        std::filesystem::remove(targetFile_, ignored);
    }
    fail(failedMessage(why));
}

bool Downloader::writeChunk(const char* data, std::size_t size)
{
    // The file is opened and closed around each chunk: no handle stays open
    // between chunks.
    const int file = ::open(targetFile_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    bool written = file >= 0;
    std::size_t done = 0;
    while (written && done < size) {
        const ssize_t n =
            ::pwrite(file, data + done, size - done, static_cast<off_t>(bytesWritten()) + static_cast<off_t>(done));
        // pwrite may write less than asked, so the loop continues from where it stopped. A zero or
        // negative return ends it.
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    if (file >= 0 && ::close(file) != 0)
        written = false;
    // The counters advance by what was written even on failure, so they match the file's contents.
    writePosition_ += static_cast<double>(done);
    bodyBytes_ += static_cast<std::int64_t>(done);
    if (!written) {
        fail(failedMessage("The downloaded data could not be written to\r\n" + targetFile_));
        return false;
    }
    updateSpeed();
    return true;
}

void Downloader::completeHttp()
{
    // A file short of the catalogue's size is an error page or a broken
    // transfer, not the tool, whether the server gave that length or
    // closed; a longer one is the server's file, whole.
    const std::int64_t fileEnd = bodyStart_ + bodyBytes_;
    // Example: a catalogue size of 2,000,000 and a close after 1,500,000 bytes fails here, and the
    // partial file is kept.
    if (sizeKnown_ && static_cast<double>(fileEnd) < expectedSize_) {
        fail(failedMessage("The server sent " + std::to_string(bodyBytes_) + " bytes; the file has "
                           + std::to_string(static_cast<long long>(expectedSize_)) + ":\r\n" + targetFile_));
        return;
    }
    // The socket closes first, so no more data can reach a file that is being cut.
    CloseSocket();
    // A resumed file may have been longer than the server's: it ends where
    // the server's file ends.
    const int file = ::open(targetFile_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Example: the local file was 5,000,000 bytes, resumed at 4,900,000, and the server's file has
    // 4,950,000. Writing stops at 4,950,000 with 50,000 old bytes behind it, and cutting at
    // bodyStart_ + bodyBytes_ removes them.
    bool cut = file >= 0 && ::ftruncate(file, static_cast<off_t>(bodyStart_ + bodyBytes_)) == 0;
    if (file >= 0 && ::close(file) != 0)
        cut = false;
    if (!cut) {
        fail(failedMessage("The downloaded data could not be written to\r\n" + targetFile_));
        return;
    }
    completed_ = true;
    finish(TransferOutcome::Completed);
}

void Downloader::updateSpeed()
{
    // Counts only this transfer's bytes by taking off the resumed offset. The rate is in 1000-byte
    // units, rounded to hundredths: 1,234,567 bytes in 2 s gives 617.28.
    const double bytes = resumeRequested_ ? writePosition_ - resumeOffset_ : writePosition_;
    if (!startTime_.isValid())
        return;
    const double seconds = static_cast<double>(startTime_.elapsed()) / 1000.0;
    if (seconds <= 0)
        return;
    speedKBps_ = std::round(std::floor(bytes) / seconds / 1000.0 * 100.0) / 100.0;
}

void Downloader::onServerClosed()
{
    if (ended_)
        return;
    // Data still buffered is read before the close is judged, since the last body bytes can arrive
    // together with the close.
    onData();
    if (ended_)
        return;
    if (!headerDone_) {
        fail(failedMessage("The server closed the connection without sending the file."));
        return;
    }
    // With a length the body completes when it is reached, so a close
    // before that is a short body; the file stays for a resume.
    if (bodyLimit_) {
        fail(failedMessage("The connection closed before the whole file arrived:\r\n" + targetFile_));
        return;
    }
    // Without one, the close ends the body.
    completeHttp();
}

void Downloader::onSocketError()
{
    // A remote close is left to onServerClosed, which tells a finished body without a length from
    // a short one.
    if (ended_ || sckDownload_->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    view_.appendHeaderText("\r\n" + sckDownload_->errorString().toStdString());
    view_.showStatus("Download Failed");
    // The socket's own text goes to the header window instead of a message box.
    fail(std::nullopt);
}

void Downloader::onTimeout()
{
    if (ended_)
        return;
    const std::string seconds = std::to_string(settings_.ftpTimeout) + " seconds";
    // Before the header, the time-out covered connecting and waiting for a reply; after it, a gap
    // between body pieces.
    fail(failedMessage(headerDone_ ? "The server sent nothing for " + seconds + "."
                                   : "The server's response did not arrive within " + seconds + "."));
}

void Downloader::fail(const std::optional<TransferMessage>& message)
{
    // The message box lets the window's events run until it is answered:
    // nothing more the server sends may reach the file, and its close may
    // not complete the transfer, in the meantime.
    CloseSocket();
    if (message)
        (void)view_.showMessage(*message);
    // Reset clears progress and buttons, then finish reports the failure unless the transfer had
    // already ended.
    Reset();
    finish(TransferOutcome::Failed);
}

void Downloader::finish(TransferOutcome outcome)
{
    // A second ending, such as a failure raised while the first is being reported, is ignored.
    if (ended_)
        return;
    ended_ = true;
    view_.transferEnded(outcome);
}

void Downloader::CloseSocket()
{
    timeout_->stop();
    // The disconnected and error signals of the abort would otherwise re-enter onServerClosed or
    // onSocketError. The blocker restores signals on return.
    const QSignalBlocker quiet(sckDownload_);
    sckDownload_->abort();
}

// Leaves targetFile_, the file on disk and ended_ as they are.
void Downloader::Reset()
{
    CloseSocket();
    headerBuffer_.clear();
    headerText_.clear();
    percent_ = 0;
    startTime_.invalidate();
    writePosition_ = 0;
    expectedTotal_ = 0;
    resumeRequested_ = false;
    view_.drawProgress(0);
    view_.setButtonEnabled(DownloadButton::Pause, false);
    view_.setButtonEnabled(DownloadButton::Stop, false);
}

void Downloader::showTransferProgress()
{
    if (writePosition_ <= 0)
        return;
    view_.setLabel(DownloadLabel::Recieve, sizeText(bytesWritten()));
    // An expected total of zero has no size to show a share of, including an FTP listing of size
    // zero.
    if (expectedTotal_ == 0) {
        view_.setLabel(DownloadLabel::Size, "Unknown");
        return;
    }
    view_.setLabel(DownloadLabel::Size, sizeText(expectedTotal_));
    // Capped at 100, since more can arrive than the catalogue's or the assumed size. Example:
    // 2,500,001 of 5,000,000 shows 50, drawn only when it changes.
    const int percent = static_cast<int>(std::lround(std::min(writePosition_ / expectedTotal_, 1.0) * 100));
    if (percent != percent_) {
        percent_ = percent;
        view_.drawProgress(percent_);
    }
}

// Advances the elapsed clock by one second, carrying 60 seconds into a minute.
void Downloader::tickElapsed()
{
    ++elapsedSeconds_;
    if (elapsedSeconds_ > 59) {
        elapsedSeconds_ = 0;
        ++elapsedMinutes_;
    } else if (elapsedMinutes_ > 59) {
        elapsedMinutes_ = 0;
        ++elapsedHours_;
    }
}

void Downloader::showTransferStatus()
{
    if (completed_) {
        showCompleted();
        return;
    }
    // Only the server's length or close ends a transfer: the catalogue's
    // size (or the size assumed without one) never cuts a file short.
    if (!(expectedTotal_ > 0 && writePosition_ > 0 && speedKBps_ > 0) || paused_)
        return;
    tickElapsed();
    view_.setButtonEnabled(DownloadButton::Run, false);
    view_.setLabel(DownloadLabel::Elapsed, clockText(elapsedHours_, elapsedMinutes_, elapsedSeconds_));
    const double left = std::max(expectedTotal_ - writePosition_, 0.0);
    // Seconds left from the bytes left and the current speed: 1,024,000 bytes left at 100 gives
    // 10.
    view_.setLabel(DownloadLabel::Remaining, ConvertTime(static_cast<long long>(std::floor(left / 1024 / speedKBps_))));
    view_.setLabel(DownloadLabel::Speed, speedText(speedKBps_));
}

void Downloader::showCompleted()
{
    // Cleared first, so a later status call does not repeat the completion.
    completed_ = false;
    view_.setLabel(DownloadLabel::Speed, "0");
    CloseSocket();
    view_.setLabel(DownloadLabel::Elapsed, clockText(elapsedHours_, elapsedMinutes_, elapsedSeconds_));
    view_.setButtonEnabled(DownloadButton::Run, true);
    view_.showStatus("Download Completed");
    Reset();
}

void Downloader::pauseOrResume()
{
    if (!paused_) {
        // Pausing needs a running transfer that still expects more bytes.
        if (ended_ || !(expectedTotal_ > writePosition_))
            return;
        view_.setButtonEnabled(DownloadButton::Stop, false);
        view_.setPauseCaption("&Resume");
        view_.setTimeLeftTimerEnabled(false);
        paused_ = true;
        view_.showStatus("Download Paused");
        // FTP pauses by cancelling the client's transfer, and the loop in runFtpDownload ends when
        // it sees paused_. HTTP pauses by dropping the connection, with the file kept for the
        // resume.
        if (ftpMode_) {
            if (ftpClient_)
                (void)ftpClient_->CancelTransfer();
        } else {
            headerText_.clear();
            startTime_.invalidate();
            CloseSocket();
        }
        return;
    }
    // The paused FTP attempt is still unwinding (its cancel is waiting for
    // the server): resuming now would replace the client under it.
    if (ftpMode_ && ftpClient_)
        return;
    view_.setButtonEnabled(DownloadButton::Stop, true);
    view_.setPauseCaption("&Pause");
    view_.setTimeLeftTimerEnabled(true);
    paused_ = false;
    view_.showProgressBar();
    std::error_code error;
    // The resume starts from the file's actual size, with no rollback. A file that cannot be
    // measured restarts from zero.
    resumeOffset_ = static_cast<double>(std::filesystem::file_size(targetFile_, error));
    if (error)
        resumeOffset_ = 0;
    resumeRequested_ = true;
    if (ftpMode_)
        runFtpDownload();
    else
        connectSocket();
}

void Downloader::stop()
{
    // The flag is set first, so the running loop and the state handler treat what follows as a
    // stop. Without a client, nothing is running to break.
    if (ftpMode_) {
        ftpStopped_ = true;
        if (!ftpClient_)
            return;
        view_.showStatus("Download Aborted");
        ftpClient_->BreakConnection();
    } else {
        // Nothing to stop: an unconnected socket that is not paused. A paused transfer counts,
        // since pausing closed its socket.
        if (sckDownload_->state() == QAbstractSocket::UnconnectedState && !paused_)
            return;
        view_.showStatus("Download Aborted");
        CloseSocket();
    }
    paused_ = false;
    Reset();
    finish(TransferOutcome::Aborted);
}

void Downloader::runFtpDownload()
{
    // The whole FTP transfer runs inside this call. Each FtpClient call returns when its step is
    // over, and a failed step is retried after a Retry answer.
    const auto location = parseFtpLocation(downloadUrl_);
    if (!location) {
        fail(failedMessage("The location cannot be downloaded:\r\n" + downloadUrl_));
        return;
    }
    ftpStopped_ = false;
    ftpDone_ = false;
    // Cleared here too, because a resume after a pause starts a new attempt after the earlier
    // outcome.
    ended_ = false;
    ftpClient_ = std::make_unique<FtpClient>();
    FtpClient& client = *ftpClient_;

    std::error_code error;
    std::int64_t offset = 0;
    // A resume continues from the file's current size. Otherwise a leftover file is removed so the
    // download starts empty.
    if (std::filesystem::exists(targetFile_, error)) {
        if (resumeRequested_)
            offset = static_cast<std::int64_t>(std::filesystem::file_size(targetFile_, error));
        else
            std::filesystem::remove(targetFile_, error);
    }

    connect(&client, &FtpClient::ReplyMessage, this, [this](const std::string& text) { view_.appendHeaderText(text); });
    connect(&client, &FtpClient::StateChanged, this, [this](int state) {
        view_.appendHeaderText("\r\n" + ftpStateName(state));
        // A transfer completed during a stop does not count. Success needs both DownloadFile's
        // result and ftpDone_.
        if (state == FTP_TRANSFER_COMPLETED && !ftpStopped_)
            ftpDone_ = true;
    });
    // offset is captured by reference, so progress follows the restart from zero after a 504. The
    // handler lives only as long as this call, like client.
    connect(&client, &FtpClient::DownloadProgress, this, [this, &client, &offset](qint64 bytes) {
        expectedTotal_ = static_cast<double>(client.ListedSize());
        // Kept one above the byte count, as on the HTTP path.
        writePosition_ = static_cast<double>(offset + bytes) + 1;
        updateSpeed();
    });

    // The catalogue's size and the cap bound what the client accepts, as fileLimit_ does for HTTP.
    client.setSizeBounds(announcedBytes(), sizeCap_);
    client.setTimeout(settings_.ftpTimeout);
    client.setPassiveMode(settings_.ftpPassive);
    client.setUserName(location->user);
    client.setPassword(location->password);

    const auto askRetry = [this](const std::string& text) {
        return view_.showMessage({true, TransferMessage::Buttons::RetryCancel, std::string(kMessageTitle), text});
    };
    // step keeps the last stage that succeeded, so a retry after a failed directory change or
    // download does not reconnect.
    enum class Step { Connect, ChangeDirectory, Download } step = Step::Connect;
    bool done = false;
    bool sentTooMuch = false;
    // A pause or a stop ends the attempts; so does Cancel in a question.
    while (!done && !ftpStopped_ && !paused_) {
        if (step == Step::Connect) {
            if (!client.Connect(location->host, location->port)) {
                if (ftpStopped_ || !askRetry(location->host + "\r\nError occured while conencting to server: "))
                    break;
                continue;
            }
            step = Step::ChangeDirectory;
        }
        if (step == Step::ChangeDirectory) {
            if (!client.SetCurrentDirectory(location->directory)) {
                if (ftpStopped_
                    || !askRetry(location->directory + "\r\nError occured while changing server directory to: "))
                    break;
                continue;
            }
            step = Step::Download;
        }
        startTime_.start();
        if (client.DownloadFile(location->fileName, targetFile_, 1, offset)) {
            done = true;
            break;
        }
        sentTooMuch = client.SentTooMuch();
        // A 504 reply is taken as a refused resume: after the message the partial file is dropped
        // and the download restarts from zero without asking.
        if (client.GetLastServerResponse().starts_with("504")) {
            (void)view_.showMessage(noResumingMessage());
            std::filesystem::remove(targetFile_, error);
            offset = 0;
            resumeRequested_ = false;
            continue;
        }
        if (ftpStopped_ || paused_)
            break;
        if (!askRetry(client.failureReport() + "\r\nServer returned the following error:\r\n"))
            break;
    }
    // Disconnected before the client is destroyed, because the handlers refer to offset and
    // client, which end with this call.
    client.disconnect(this);
    ftpClient_.reset();
    // A pause keeps the file and reports nothing; pauseOrResume starts a new attempt later, now
    // that ftpClient_ is empty.
    if (paused_)
        return;
    // A file this transfer created from nothing holds what the server sent
    // past the bound; a resumed one stays, with nothing past it.
    if (!done && sentTooMuch && offset == 0)
        std::filesystem::remove(targetFile_, error);
    if (done && ftpDone_) {
        view_.showStatus("Download Completed");
        completed_ = true;
        finish(TransferOutcome::Completed);
    } else if (!ftpStopped_) {
        view_.showStatus("Download Failed");
        finish(TransferOutcome::Failed);
    }
}

}  // namespace nvlive
