#include "nvlive/downloader.h"

#include "nvlive/ftp_connection.h"
#include "nvlive/ftp_location.h"
#include "nvlive/transfer_texts.h"
#include "platform/text.h"

#include <QTcpSocket>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace nvlive {

namespace {

// A response whose header has not ended within this many bytes is not one.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// The expected size assumed when the catalogue gives none.
constexpr double kUnknownSize = 9'000'000;
constexpr std::string_view kMessageTitle = "Norvane Anti Malware LiveUpdate";

// The status code of "HTTP/1.1 206 Partial Content"; 0 when there is none.
int statusCode(const std::string& header)
{
    if (!header.starts_with("HTTP/"))
        return 0;
    const auto space = header.find(' ');
    if (space == std::string::npos || header.size() < space + 4)
        return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(header[i])))
            return 0;
        code = code * 10 + (header[i] - '0');
    }
    return code;
}

std::optional<long long> contentLength(const std::string& header)
{
    const std::string lower = platform::lowerCase(header);
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return std::nullopt;
    const auto value = lower.find_first_not_of(' ', at + 17);
    if (value == std::string::npos || !std::isdigit(static_cast<unsigned char>(lower[value])))
        return std::nullopt;
    return std::stoll(lower.substr(value, lower.find("\r\n", value) - value));
}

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

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find("\r\n"));
}

}  // namespace

Downloader::Downloader(DownloadView& view, QObject* parent)
    : QObject(parent), view_(view), sckDownload_(new QTcpSocket(this))
{
    sckDownload_->setObjectName("sckDownload");
    connect(sckDownload_, &QTcpSocket::connected, this, &Downloader::onConnected);
    connect(sckDownload_, &QTcpSocket::readyRead, this, &Downloader::onData);
    connect(sckDownload_, &QTcpSocket::disconnected, this, &Downloader::onServerClosed);
    connect(sckDownload_, &QTcpSocket::errorOccurred, this, &Downloader::onSocketError);
}

Downloader::~Downloader()
{
    sckDownload_->blockSignals(true);
    sckDownload_->abort();
}

void Downloader::start(const std::string& url, const std::string& targetFile, double expectedSize)
{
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

void Downloader::StartUpdate(const std::string& url)
{
    writePosition_ = 1;
    if (url.empty())
        return;
    downloadUrl_ = url;
    location_ = parseHttpLocation(url);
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

    std::error_code error;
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
            resumeOffset_ = static_cast<double>(std::filesystem::file_size(target, error));
            const double amount = settings_.rollbackAmount;
            if (settings_.rollback && amount > 0 && amount < resumeOffset_)
                resumeOffset_ -= amount;
            break;
        }
        case ExistChoice::Overwrite:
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
    if (platform::startsWithIgnoringCase(downloadUrl_, "ftp://")) {
        ftpMode_ = true;
        runFtpDownload();
    } else if (platform::startsWithIgnoringCase(downloadUrl_, "http://") && location_) {
        connectSocket();
    } else {
        fail(failedMessage("The location cannot be downloaded:\r\n" + downloadUrl_));
    }
}

void Downloader::connectSocket()
{
    CloseSocket();
    headerBuffer_.clear();
    headerDone_ = false;
    contentLength_.reset();
    bodyBytes_ = 0;
    serverClosed_ = false;
    const long long port = numericValue(serverPort_);
    if (serverHost_.empty() || port <= 0 || port > 65535) {
        fail(failedMessage("No server to connect to: \"" + serverHost_ + ":" + serverPort_ + "\""));
        return;
    }
    sckDownload_->connectToHost(QString::fromStdString(serverHost_), static_cast<quint16>(port));
}

void Downloader::onConnected()
{
    HttpRequest request{*location_, settings_.proxyUse, std::nullopt};
    if (resumeRequested_)
        request.resumeFrom = static_cast<long long>(resumeOffset_);
    sckDownload_->write(QByteArray::fromStdString(requestText(request)));
    startTime_.start();
}

void Downloader::onData()
{
    const QByteArray chunk = sckDownload_->readAll();
    if (chunk.isEmpty() || ended_)
        return;
    const char* body = chunk.constData();
    std::size_t size = static_cast<std::size_t>(chunk.size());
    if (!headerDone_) {
        headerBuffer_.append(body, size);
        const auto end = headerBuffer_.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (headerBuffer_.size() > kMaxHeaderBytes)
                fail(failedMessage("The server sent no valid response."));
            return;
        }
        headerDone_ = true;
        const std::string rest = headerBuffer_.substr(end + 4);
        if (!acceptHeader(headerBuffer_.substr(0, end)))
            return;
        headerBuffer_.clear();
        if (!rest.empty())
            (void)writeChunk(rest.data(), rest.size());
        return;
    }
    (void)writeChunk(body, size);
}

bool Downloader::acceptHeader(const std::string& header)
{
    const int status = statusCode(header);
    if (status == 404) {
        fail(notFoundMessage());
        return false;
    }
    if (resumeRequested_ && status == 200) {
        fail(noResumingMessage());
        return false;
    }
    if (status != (resumeRequested_ ? 206 : 200)) {
        fail(failedMessage("The server did not send the file:\r\n" + (status ? firstLine(header) : "no response")));
        return false;
    }
    headerText_ += header;
    contentLength_ = contentLength(header);
    sizeKnown_ = expectedSize_ > 0;
    const double expected = sizeKnown_ ? expectedSize_ : kUnknownSize;
    const double offset = resumeRequested_ ? resumeOffset_ : 0;
    writePosition_ = offset + 1;
    expectedTotal_ = expected + offset;
    view_.setHeaderText(headerText_);
    return true;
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
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    if (file >= 0 && ::close(file) != 0)
        written = false;
    writePosition_ += static_cast<double>(done);
    bodyBytes_ += static_cast<double>(done);
    if (!written) {
        fail(failedMessage("The downloaded data could not be written to\r\n" + targetFile_));
        return false;
    }
    updateSpeed();
    return true;
}

void Downloader::updateSpeed()
{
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
    onData();
    if (ended_)
        return;
    serverClosed_ = true;
    if (!headerDone_) {
        fail(failedMessage("The server closed the connection without sending the file."));
        return;
    }
    if (contentLength_ && bodyBytes_ < static_cast<double>(*contentLength_)) {
        fail(failedMessage("The connection closed before the whole file arrived:\r\n" + targetFile_));
        return;
    }
    finish(TransferOutcome::Completed);
}

void Downloader::onSocketError()
{
    if (ended_ || sckDownload_->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    view_.appendHeaderText("\r\n" + sckDownload_->errorString().toStdString());
    view_.showStatus("Download Failed");
    fail(std::nullopt);
}

void Downloader::fail(const std::optional<TransferMessage>& message)
{
    if (message)
        (void)view_.showMessage(*message);
    Reset();
    finish(TransferOutcome::Failed);
}

void Downloader::finish(TransferOutcome outcome)
{
    if (ended_)
        return;
    ended_ = true;
    view_.transferEnded(outcome);
}

void Downloader::CloseSocket()
{
    const QSignalBlocker quiet(sckDownload_);
    sckDownload_->abort();
}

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

void Downloader::tmrUpdateProgress_Timer()
{
    if (writePosition_ <= 0)
        return;
    view_.setLabel(DownloadLabel::Recieve, sizeText(bytesWritten()));
    if (expectedTotal_ == 0) {
        view_.setLabel(DownloadLabel::Size, "Unknown");
        return;
    }
    view_.setLabel(DownloadLabel::Size, sizeText(expectedTotal_));
    const int percent = static_cast<int>(std::lround(std::min(writePosition_ / expectedTotal_, 1.0) * 100));
    if (percent != percent_) {
        percent_ = percent;
        view_.drawProgress(percent_);
    }
}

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

void Downloader::tmrTimeLeft_Timer()
{
    if (!(expectedTotal_ > 0 && writePosition_ > 0 && speedKBps_ > 0))
        return;
    // Without a size from the catalogue only the server's close ends a
    // transfer: the assumed size must not cut a larger file short.
    const bool complete = serverClosed_ || (sizeKnown_ && bytesWritten() >= expectedTotal_);
    if (!complete) {
        if (paused_)
            return;
        tickElapsed();
        view_.setButtonEnabled(DownloadButton::Run, false);
        view_.setLabel(DownloadLabel::Elapsed, clockText(elapsedHours_, elapsedMinutes_, elapsedSeconds_));
        const double left = std::max(expectedTotal_ - writePosition_, 0.0);
        view_.setLabel(DownloadLabel::Remaining,
                       ConvertTime(static_cast<long long>(std::floor(left / 1024 / speedKBps_))));
        view_.setLabel(DownloadLabel::Speed, speedText(speedKBps_));
        return;
    }
    view_.setLabel(DownloadLabel::Speed, "0");
    CloseSocket();
    view_.setLabel(DownloadLabel::Elapsed, clockText(elapsedHours_, elapsedMinutes_, elapsedSeconds_));
    view_.setButtonEnabled(DownloadButton::Run, true);
    view_.showStatus("Download Completed");
    Reset();
    finish(TransferOutcome::Completed);
}

void Downloader::cmdPause_Click()
{
    if (!paused_) {
        if (ended_ || !(expectedTotal_ > writePosition_))
            return;
        view_.setButtonEnabled(DownloadButton::Stop, false);
        view_.setPauseCaption("&Resume");
        view_.setTimeLeftTimerEnabled(false);
        paused_ = true;
        view_.showStatus("Download Paused");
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
    resumeOffset_ = static_cast<double>(std::filesystem::file_size(targetFile_, error));
    if (error)
        resumeOffset_ = 0;
    resumeRequested_ = true;
    if (ftpMode_)
        runFtpDownload();
    else
        connectSocket();
}

void Downloader::cmdStop_Click()
{
    if (ftpMode_) {
        ftpStopped_ = true;
        if (!ftpClient_)
            return;
        view_.showStatus("Download Aborted");
        ftpClient_->BreakeConnection();
    } else {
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
    const auto location = parseFtpLocation(downloadUrl_);
    if (!location) {
        fail(failedMessage("The location cannot be downloaded:\r\n" + downloadUrl_));
        return;
    }
    ftpStopped_ = false;
    ftpDone_ = false;
    ended_ = false;
    ftpClient_ = std::make_unique<CFtpConnection>();
    CFtpConnection& client = *ftpClient_;

    std::error_code error;
    std::int64_t offset = 0;
    if (std::filesystem::exists(targetFile_, error)) {
        if (resumeRequested_)
            offset = static_cast<std::int64_t>(std::filesystem::file_size(targetFile_, error));
        else
            std::filesystem::remove(targetFile_, error);
    }

    connect(&client, &CFtpConnection::ReplyMessage, this,
            [this](const std::string& text) { view_.appendHeaderText(text); });
    connect(&client, &CFtpConnection::StateChanged, this, [this](int state) {
        view_.appendHeaderText("\r\n" + ftpStateName(state));
        if (state == FTP_TRANSFER_COMLETED && !ftpStopped_)
            ftpDone_ = true;
    });
    connect(&client, &CFtpConnection::DownloadProgress, this, [this, &client, &offset](qint64 bytes) {
        expectedTotal_ = static_cast<double>(client.ListedSize());
        writePosition_ = static_cast<double>(offset + bytes) + 1;
        updateSpeed();
    });

    client.setTimeout(settings_.ftpTimeout);
    client.setPassiveMode(settings_.ftpPassive);
    client.setUserName(location->user);
    client.setPassword(location->password);

    const auto askRetry = [this](const std::string& text) {
        return view_.showMessage({true, TransferMessage::Buttons::RetryCancel, std::string(kMessageTitle), text});
    };
    enum class Step { Connect, ChangeDirectory, Download } step = Step::Connect;
    bool done = false;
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
    client.disconnect(this);
    ftpClient_.reset();
    if (paused_)
        return;
    if (done && ftpDone_) {
        view_.showStatus("Download Completed");
        finish(TransferOutcome::Completed);
    } else if (!ftpStopped_) {
        view_.showStatus("Download Failed");
        finish(TransferOutcome::Failed);
    }
}

}  // namespace nvlive
