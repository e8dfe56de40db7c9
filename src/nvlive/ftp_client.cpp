/*
 * Runs an FTP session as a chain of blocking calls over one control socket and at most one data
 * socket. Each public method sends a command and then spins a local event loop in waitUntil until
 * a reply, a socket state or the time-out arrives. Meanwhile onControlData splits the control
 * stream into whole replies for takeReply, and onData sends data bytes to the listing buffer, the
 * local file or a pending buffer. A download first lists the directory to learn the file's size.
 * It then bounds the transfer with that size, sends TYPE, opens a data connection, sends REST and
 * RETR, and finally checks that the file is whole. Faults are kept by failLocally, and the first
 * one stays for the outermost public call, which BusyScope marks.
 */
#include "nvlive/ftp_client.h"

#include "nvlive/ftp_location.h"
#include "nvlive/ftp_reply.h"
#include "platform/text.h"

#include <QDate>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>

namespace nvlive {

namespace {

// UploadFile reads and sends this many bytes at a time, and waits until each block has left the
// socket before reading the next.
constexpr std::size_t kUploadBlock = 64 * 1024;
// A listing past this, or data past it before the transfer began, is not
// kept: the operation fails instead.
constexpr qsizetype kMaxListingSize = 16 * 1024 * 1024;
// How much a data socket may hold unread (the socket stops reading past it).
constexpr qint64 kDataReadBuffer = 1024 * 1024;

// The error number and text that recordReplyError stores for a server's reply code; a few codes
// carry a number with no text.
struct ReplyError {
    int number;
    std::string_view description;
};

// Built once, on first use. A code that is not in the table leaves lastError_ and
// errorDescription_ as they were.
const std::map<int, ReplyError>& replyErrors()
{
    static const std::map<int, ReplyError> table = {
        {331, {38, ""}},
        {332, {39, ""}},
        {350, {40, ""}},
        {421, {41, "Service not available, closing control connection."}},
        {425, {42, "Can't open data connection."}},
        {426, {43, "Connection closed; transfer aborted."}},
        {450, {46, "Requested file action not taken."}},
        {451, {45, "Requested action aborted: local error in processing."}},
        {452, {46, "Requested action not taken. Insufficient storage space in system."}},
        {500, {47, "Syntax error, command unrecognized."}},
        {501, {48, "Syntax error in parameters or arguments."}},
        {502, {49, "Command not implemented."}},
        {503, {50, "Bad sequence of commands."}},
        {504, {51, "Command not implemented for that parameter."}},
        {530, {52, "Not logged in."}},
        {532, {53, "Need account for storing files."}},
        {550, {54, "Requested action not taken. File unavailable (e.g., file not found, no access)."}},
        {551, {55, "Requested action aborted: page type unknown."}},
        {552, {56, "Requested file action aborted. Exceeded storage allocation (for current directory or dataset)."}},
        {553, {57, "Requested action not taken. File name not allowed."}},
    };
    return table;
}

// Borrows the array's bytes without copying them, so the view is valid only until the array
// changes; onControlData makes a fresh one on each pass of its loop.
std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

// Maps a state value to its name by index; a value below 0 or past the last name gives an empty
// string.
std::string ftpStateName(int state)
{
    static constexpr std::array<std::string_view, 11> kNames = {
        "FTP_CONNECTION_RESOLVING_HOST",
        "FTP_CONNECTION_HOST_RESOLVED",
        "FTP_CONNECTION_CONNECTED",
        "FTP_CONNECTION_AUTHENTICATION",
        "FTP_USER_LOGGED",
        "FTP_ESTABLISHING_DATA_CONNECTION",
        "FTP_DATA_CONNECTION_ESTABLISHED",
        "FTP_RETRIEVING_DIRECTORY_INFO",
        "FTP_DIRECTORY_INFO_COMPLETED",
        "FTP_TRANSFER_STARTING",
        "FTP_TRANSFER_COMLETED",
    };
    return state >= 0 && state < static_cast<int>(kNames.size()) ? std::string(kNames[static_cast<std::size_t>(state)])
                                                                 : std::string{};
}

// Busy is true from the start to the end of each public method. A method
// called from outside starts with no fault of its own found yet.
class FtpClient::BusyScope {
public:
    // Only the outermost scope clears localFailure_. When DownloadFile calls EnumFiles, busy_ goes
    // from 1 to 2 and the fault flag is left alone, so a fault found while listing still stops the
    // download.
    explicit BusyScope(FtpClient& connection) : connection_(connection)
    {
        if (connection_.busy_++ == 0)
            connection_.localFailure_ = false;
    }
    ~BusyScope() { --connection_.busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    FtpClient& connection_;
};

// Both sockets and the listener are children of the client. activity_ starts here so that timedOut
// has a reference point before the first wait.
FtpClient::FtpClient(QObject* parent)
    : QObject(parent), sckControl_(new QTcpSocket(this)), listener_(new QTcpServer(this))
{
    sckControl_->setObjectName("sckControl");
    // The socket stops reading once this much is unread: one reply at most.
    sckControl_->setReadBufferSize(static_cast<qint64>(kMaxFtpReplySize));
    connect(sckControl_, &QTcpSocket::readyRead, this, &FtpClient::onControlData);
    // Only the lookup and connecting states are reported from here; Connect and the
    // data-connection methods emit the later states themselves.
    connect(sckControl_, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::HostLookupState)
            emit StateChanged(FTP_CONNECTION_RESOLVING_HOST);
        else if (state == QAbstractSocket::ConnectingState)
            emit StateChanged(FTP_CONNECTION_HOST_RESOLVED);
    });
    connect(listener_, &QTcpServer::newConnection, this, &FtpClient::acceptDataConnection);
    activity_.start();
}

// Signals are blocked first, so aborting the sockets during destruction reaches no receiver.
// clearTransfer closes a local file that may still be open.
FtpClient::~FtpClient()
{
    blockSignals(true);
    clearTransfer();
    if (sckData_)
        sckData_->abort();
    sckControl_->abort();
}

// The limit is timeout_ seconds plus one, with a negative value counted as 0. For example,
// timeout_ 30 gives 31000 ms since the last restart, and timeout_ -5 gives 1000 ms.
bool FtpClient::timedOut() const
{
    return activity_.elapsed() >= (static_cast<qint64>(std::max(timeout_, 0)) + 1) * 1000;
}

// Polls done about once a millisecond by running a nested event loop that a single-shot timer
// quits, so socket signals are still delivered while the caller blocks. Every whole reply or data
// chunk restarts activity_ and stretches the wait. The wait returns false once broken_ is set or
// the time runs out.
bool FtpClient::waitUntil(const std::function<bool()>& done)
{
    restartTimeout();
    while (!done()) {
        if (broken_)
            return false;
        if (timedOut()) {
            recordTimeout();
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void FtpClient::onControlData()
{
    // ftpReplyLength gives 0 until a whole reply is buffered, and that ends the loop.
    replyBuffer_ += sckControl_->readAll();
    // Only a whole reply counts as activity: a server that trickles a reply
    // without end runs out of time like a silent one.
    while (const std::size_t end = ftpReplyLength(view(replyBuffer_))) {
        // An oversized whole reply is left in the buffer, so the size check after the loop fails
        // the call.
        if (end > kMaxFtpReplySize)
            break;
        restartTimeout();
        const std::string text = replyBuffer_.left(static_cast<qsizetype>(end)).toStdString();
        replyBuffer_.remove(0, static_cast<qsizetype>(end));
        Reply reply{ftpReplyCode(text), text};
        lastResponse_ = text;
        // Aborting the control socket also ends any takeReply that is waiting, because it waits
        // for the socket to leave the connected state.
        if (reply.code == 426) {
            // The server ended the transfer: both connections go.
            recordReplyError(426);
            if (transferInProgress_ || uploadInProgress_) {
                closeDataConnection();
                clearTransfer();
            }
            sckControl_->abort();
        }
        replies_.push_back(std::move(reply));
        emit ReplyMessage(text);
    }
    // Reached when the buffer is past the cap with no acceptable reply in it: either a reply that
    // never ends or one that is too long.
    if (static_cast<std::size_t>(replyBuffer_.size()) > kMaxFtpReplySize) {
        failLocally(kFtpErrorReplyTooLong, "The server's reply is longer than 64 KB.");
        replyBuffer_.clear();
        sckControl_->abort();
    }
}

// Clearing replies_ means takeReply only sees replies that came after this command. With secret
// set, the argument is masked in the echoed log line.
void FtpClient::send(const std::string& word, const std::string& argument, bool secret)
{
    replies_.clear();
    const std::string line = argument.empty() ? word : word + " " + argument;
    sckControl_->write(QByteArray::fromStdString(line + "\r\n"));
    emit ReplyMessage((secret ? word + " **********" : line) + "\r\n");
}

// If no reply came, a time-out is recorded when the socket is still connected or no error is set
// yet. A socket that was closed with an error already recorded keeps that error. A code of 0 means
// the text did not begin with three digits.
std::optional<FtpClient::Reply> FtpClient::takeReply()
{
    (void)waitUntil([this] { return !replies_.empty() || sckControl_->state() != QAbstractSocket::ConnectedState; });
    if (replies_.empty()) {
        if (lastError_ == 0 || sckControl_->state() == QAbstractSocket::ConnectedState)
            recordTimeout();
        return std::nullopt;
    }
    Reply reply = std::move(replies_.front());
    replies_.pop_front();
    if (reply.code == 0) {
        failLocally(kFtpErrorUnreadable, "The server's reply does not start with a three-digit code.");
        return std::nullopt;
    }
    return reply;
}

// The first local fault wins, and later ones are ignored until the outermost BusyScope starts
// again.
void FtpClient::failLocally(int number, std::string description)
{
    if (localFailure_)
        return;
    localFailure_ = true;
    lastError_ = number;
    errorDescription_ = std::move(description);
}

// Sets only the number, never a description, and leaves a local fault in place.
void FtpClient::recordTimeout()
{
    if (!localFailure_)
        lastError_ = kFtpErrorTimeout;
}

// A server code does not replace a local fault that is already recorded.
void FtpClient::recordReplyError(int code)
{
    if (localFailure_)
        return;
    const auto& table = replyErrors();
    if (const auto it = table.find(code); it != table.end()) {
        lastError_ = it->second.number;
        errorDescription_ = std::string(it->second.description);
    }
}

// Accepts the reply only if its code is one of expected. For example, USER accepts {230, 331}, and
// Connect sends PASS only after 331.
std::optional<FtpClient::Reply> FtpClient::exchange(const std::string& word, const std::string& argument,
                                                    std::initializer_list<int> expected, bool secret)
{
    send(word, argument, secret);
    auto reply = takeReply();
    if (!reply)
        return std::nullopt;
    if (std::find(expected.begin(), expected.end(), reply->code) == expected.end()) {
        recordReplyError(reply->code);
        return std::nullopt;
    }
    return reply;
}

bool FtpClient::command(const std::string& word, const std::string& argument, std::initializer_list<int> expected,
                        bool secret)
{
    return exchange(word, argument, expected, secret).has_value();
}

// Empty arguments keep the server and port from the last call. The port has to be all digits
// between 1 and 65535, so "21x" fails on its end and "0" fails on its value.
bool FtpClient::Connect(const std::string& server, const std::string& port)
{
    BusyScope busy(*this);
    lastResponse_.clear();
    if (!server.empty())
        server_ = server;
    if (!port.empty())
        port_ = port;
    if (server_.empty())
        return false;

    // Clearing broken_ lets waits work again after a BreakConnection. Everything from a previous
    // session is torn down before connecting.
    broken_ = false;
    clearTransfer();
    closeDataConnection();
    sckControl_->abort();
    replyBuffer_.clear();
    replies_.clear();
    unsigned portNumber = 0;
    const auto [end, error] = std::from_chars(port_.data(), port_.data() + port_.size(), portNumber);
    if (error != std::errc{} || end != port_.data() + port_.size() || portNumber == 0 || portNumber > 65535)
        return false;

    sckControl_->connectToHost(QString::fromStdString(server_), static_cast<quint16>(portNumber));
    // A refused connection or an unknown host count as a wait that ran out.
    if (!waitUntil([this] {
            return sckControl_->state() == QAbstractSocket::ConnectedState
                || sckControl_->state() == QAbstractSocket::UnconnectedState;
        })
        || sckControl_->state() != QAbstractSocket::ConnectedState) {
        recordTimeout();
        sckControl_->abort();
        return false;
    }
    emit StateChanged(FTP_CONNECTION_CONNECTED);

    const auto greeting = takeReply();
    if (!greeting)
        return false;
    bool loggedIn = false;
    // Only a 220 greeting leads to a login. Anonymous users get the default password, but a named
    // user with no password sends nothing, so Connect returns false.
    if (greeting->code == 220) {
        emit StateChanged(FTP_CONNECTION_AUTHENTICATION);
        const std::string user = user_.empty() ? "anonymous" : user_;
        std::string password = password_;
        if (password.empty() && user == "anonymous")
            password = kAnonymousPassword;
        if (!password.empty()) {
            if (const auto userReply = exchange("USER", user, {230, 331}))
                loggedIn = userReply->code == 230 || command("PASS", password, {230}, true);
        }
        if (loggedIn)
            (void)GetCurrentDirectory();
    } else if (greeting->code == 120) {
        lastError_ = kFtpErrorGreeting120;
    } else {
        recordReplyError(greeting->code);
    }
    if (loggedIn)
        emit StateChanged(FTP_USER_LOGGED);
    return loggedIn;
}

// Refuses while a transfer runs. Otherwise it sends QUIT and closes both connections whatever the
// reply, returning true only on 221.
bool FtpClient::CloseConnection()
{
    BusyScope busy(*this);
    if (transferInProgress_ || uploadInProgress_) {
        lastError_ = kFtpErrorTransferInProgress;
        errorDescription_ = "Can't close control connection. Transfer in progress.";
        return false;
    }
    const bool said = command("QUIT", {}, {221});
    closeDataConnection();
    sckControl_->abort();
    return said;
}

// Setting broken_ makes any wait in progress return false on its next poll, and every later wait
// too until Connect clears the flag. Only one socket is closed: the data socket if it is
// connected, otherwise the control socket.
void FtpClient::BreakConnection()
{
    if (sckData_ && sckData_->state() != QAbstractSocket::UnconnectedState)
        closeDataConnection();
    else
        sckControl_->abort();
    listener_->close();
    clearTransfer();
    broken_ = true;
}

bool FtpClient::SetCurrentDirectory(const std::string& directory)
{
    BusyScope busy(*this);
    return command("CWD", directory, {250});
}

bool FtpClient::SetParentAsCurrentDirectory()
{
    BusyScope busy(*this);
    return command("CDUP", {}, {250});
}

// Takes the text between the first two double quotes, so `257 "/pub" is current` gives /pub.
// Without such a pair, currentDirectory_ keeps its value and the call still succeeds.
bool FtpClient::GetCurrentDirectory()
{
    BusyScope busy(*this);
    const auto reply = exchange("PWD", {}, {257});
    if (!reply)
        return false;
    const auto open = reply->text.find('"');
    const auto close = open == std::string::npos ? open : reply->text.find('"', open + 1);
    if (close != std::string::npos)
        currentDirectory_ = reply->text.substr(open + 1, close - open - 1);
    return true;
}

// The socket's signals are cut before the abort so that onDataClosed does not run. deleteLater is
// used because this may run inside one of that socket's own signals. Setting dataClosed_ lets
// waitForDataEnd finish.
void FtpClient::closeDataConnection()
{
    listener_->close();
    if (!sckData_)
        return;
    QTcpSocket* socket = std::exchange(sckData_, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    dataClosed_ = true;
}

// The read buffer cap lets the socket stop reading past 1 MB unread. The rate watch restarts for
// each new data connection.
void FtpClient::attachDataSocket(QTcpSocket* socket)
{
    sckData_ = socket;
    sckData_->setParent(this);
    sckData_->setObjectName("sckData");
    sckData_->setReadBufferSize(kDataReadBuffer);
    rate_.start();
    connect(sckData_, &QTcpSocket::readyRead, this, &FtpClient::onData);
    connect(sckData_, &QTcpSocket::disconnected, this, &FtpClient::onDataClosed);
}

// Drops pending bytes and closes the local file, leaving whatever was written in place.
void FtpClient::clearTransfer()
{
    transferInProgress_ = false;
    uploadInProgress_ = false;
    pendingData_.clear();
    if (localFile_) {
        std::fclose(localFile_);
        localFile_ = nullptr;
    }
}

// Bytes that arrive outside a transfer are a listing. During a transfer they go to the file once
// it is open; before the 150 reply opens it, they wait in pendingData_.
void FtpClient::onData()
{
    if (!sckData_)
        return;
    const QByteArray chunk = sckData_->readAll();
    restartTimeout();
    if (chunk.isEmpty())
        return;
    // Each byte restarts the time-out: a server that dribbles is ended by
    // its rate instead.
    if (auto slow = rate_.arrived(chunk.size(), timeout_))
        return cutDataConnection(kFtpErrorTooSlow, std::move(*slow));
    if (!transferInProgress_) {
        if (listingBuffer_.size() + chunk.size() > kMaxListingSize)
            return cutDataConnection(kFtpErrorDataTooLong, "The directory listing is longer than 16 MB.");
        listingBuffer_ += chunk;
    } else if (localFile_) {
        writeToLocalFile(chunk);
    } else {
        if (pendingData_.size() + chunk.size() > kMaxListingSize)
            return cutDataConnection(kFtpErrorDataTooLong,
                                     "The server sent more than 16 MB before the transfer began.");
        pendingData_ += chunk;
    }
}

// The fault is recorded first, so the caller sees this cause and not the time-out or close that
// follows.
void FtpClient::cutDataConnection(int number, std::string description)
{
    failLocally(number, std::move(description));
    listingBuffer_.clear();
    pendingData_.clear();
    closeDataConnection();
}

// Worked case: sizeLimit_ 1000, offset 200, received 700 and a 300-byte chunk make 1200 > 1000.
// The chunk is cut to 100 bytes, and both overrun flags are set. The connection is closed after
// that write.
void FtpClient::writeToLocalFile(QByteArray chunk)
{
    // Bytes past the listed size (or the announced size, or the cap) are
    // not the file: they are dropped and the transfer cut, and the download
    // fails on its length.
    if (transferOffset_ + received_ + chunk.size() > sizeLimit_) {
        chunk.truncate(static_cast<qsizetype>(std::max<std::int64_t>(sizeLimit_ - transferOffset_ - received_, 0)));
        overrun_ = true;
        sentTooMuch_ = true;
    }
    if (std::fwrite(chunk.constData(), 1, static_cast<std::size_t>(chunk.size()), localFile_)
        != static_cast<std::size_t>(chunk.size()))
        localWriteFailed_ = true;
    // received_ counts only the bytes kept after truncation.
    received_ += chunk.size();
    emit DownloadProgress(received_);
    if (overrun_)
        closeDataConnection();
}

// Reads any bytes still buffered before marking the end, so the last chunk is not lost.
void FtpClient::onDataClosed()
{
    onData();
    dataClosed_ = true;
}

// Compares the caller's address with the control peer's, allowing for IPv4 written in IPv6 form.
void FtpClient::acceptDataConnection()
{
    while (QTcpSocket* accepted = listener_->nextPendingConnection()) {
        // Only the server brings the data, and only once: anyone else is
        // turned away and the server still awaited.
        if (sckData_
            || !accepted->peerAddress().isEqual(sckControl_->peerAddress(), QHostAddress::TolerantConversion)) {
            accepted->abort();
            accepted->deleteLater();
            continue;
        }
        attachDataSocket(accepted);
        dataClosed_ = false;
        restartTimeout();
        // Data may have come with the connection itself.
        onData();
    }
    // The listener is no longer needed once the data socket is attached.
    if (sckData_)
        listener_->close();
}

bool FtpClient::openDataConnection()
{
    return passive_ ? openPassiveConnection() : openActiveConnection();
}

bool FtpClient::openPassiveConnection()
{
    emit StateChanged(FTP_ESTABLISHING_DATA_CONNECTION);
    // The reply's port is used, but the connection always goes to the control connection's peer.
    const auto reply = exchange("PASV", {}, {227});
    if (!reply)
        return false;
    const auto port = ftpPassivePort(reply->text);
    if (!port) {
        failLocally(kFtpErrorUnreadable, "The passive-mode reply gives no usable port.");
        return false;
    }
    // The address in the reply is not used: another host's bytes would
    // become the file.
    const QHostAddress peer = sckControl_->peerAddress();
    const std::string address = peer.toString().toStdString();

    closeDataConnection();
    attachDataSocket(new QTcpSocket(this));
    sckData_->connectToHost(peer, *port);
    // The wait also ends if sckData_ becomes null, which happens when a 426 or a cut closes the
    // connection during the wait.
    if (!waitUntil([this] {
            return !sckData_ || sckData_->state() == QAbstractSocket::ConnectedState
                || sckData_->state() == QAbstractSocket::UnconnectedState;
        })
        || !sckData_ || sckData_->state() != QAbstractSocket::ConnectedState) {
        recordTimeout();
        closeDataConnection();
        return false;
    }
    dataClosed_ = false;
    emit StateChanged(FTP_DATA_CONNECTION_ESTABLISHED);
    emit ReplyMessage("Connecting to: " + address + ":" + std::to_string(*port) + "\r\n");
    return true;
}

// Unlike passive mode, nothing connects here; the server's connection arrives later through
// acceptDataConnection.
bool FtpClient::openActiveConnection()
{
    emit StateChanged(FTP_ESTABLISHING_DATA_CONNECTION);
    closeDataConnection();
    // The system picks the port, on the address the server already reaches
    // us at: a port from a known sequence could be taken by whoever guesses
    // it first. PORT can only name an IPv4 address.
    bool ipv4 = false;
    const quint32 local = sckControl_->localAddress().toIPv4Address(&ipv4);
    if (!ipv4 || !listener_->listen(QHostAddress(local), 0)) {
        const ReplyError& error = replyErrors().at(425);
        failLocally(error.number, std::string(error.description));
        return false;
    }
    // PORT takes the four address bytes and then the port as high and low bytes. Port 50000 ends
    // in ",195,80", since 195*256+80 = 50000.
    const quint16 port = listener_->serverPort();
    std::string address;
    for (int shift = 24; shift >= 0; shift -= 8)
        address += std::to_string((local >> shift) & 0xff) + ",";
    if (!command("PORT", address + std::to_string(port / 256) + "," + std::to_string(port % 256), {200})) {
        listener_->close();
        return false;
    }
    dataClosed_ = false;
    emit StateChanged(FTP_DATA_CONNECTION_ESTABLISHED);
    return true;
}

bool FtpClient::waitForDataEnd()
{
    // The time-out result matters only to DownloadFile when there is no listed size.
    return waitUntil([this] { return dataClosed_; });
}

// LIST is sent only once a data connection is ready. Preliminary 125 and 150 replies are skipped.
// Since a final 226 or 250 can come before the last bytes, the call then waits for the data
// connection to close, ignoring any time-out. The current year goes to parseListing.
bool FtpClient::EnumFiles(CFtpFiles& files)
{
    BusyScope busy(*this);
    listingBuffer_.clear();
    if (!openDataConnection())
        return false;
    emit StateChanged(FTP_RETRIEVING_DIRECTORY_INFO);
    send("LIST");
    std::optional<Reply> reply;
    do
        reply = takeReply();
    while (reply && (reply->code == 125 || reply->code == 150));
    if (!reply || (reply->code != 226 && reply->code != 250)) {
        if (reply)
            recordReplyError(reply->code);
        closeDataConnection();
        return false;
    }
    // The listing is complete once the server has closed the data connection.
    (void)waitForDataEnd();
    closeDataConnection();
    if (localFailure_)
        return false;
    files = parseListing(listingBuffer_.toStdString(), QDate::currentDate().year());
    emit StateChanged(FTP_DIRECTORY_INFO_COMPLETED);
    listingBuffer_.clear();
    return true;
}

// Offset 0 deletes the file and creates it again. A positive offset opens the file for update and
// seeks there; if the file is missing, it is created empty first. Bytes that arrived before the
// open are written once it succeeds.
bool FtpClient::openLocalFile(std::int64_t offset)
{
    std::error_code ignored;
    if (offset == 0)
        std::filesystem::remove(localFileName_, ignored);
    localFile_ = std::fopen(localFileName_.c_str(), offset > 0 ? "r+b" : "wb");
    if (!localFile_ && offset > 0)
        localFile_ = std::fopen(localFileName_.c_str(), "wb");
    if (!localFile_ || (offset > 0 && std::fseek(localFile_, static_cast<long>(offset), SEEK_SET) != 0)) {
        localWriteFailed_ = true;
        return false;
    }
    if (!pendingData_.isEmpty()) {
        const QByteArray pending = std::exchange(pendingData_, {});
        writeToLocalFile(pending);
    }
    return true;
}

bool FtpClient::DownloadFile(const std::string& remote, const std::string& local, int mode, std::int64_t offset)
{
    BusyScope busy(*this);
    listedSize_.reset();
    sentTooMuch_ = false;
    // The last name in the listing that matches without regard to case decides listedSize_. A
    // failed listing with no local fault does not stop the download.
    if (CFtpFiles files; EnumFiles(files)) {
        for (const CFtpFile& file : files) {
            if (!platform::equalsIgnoringCase(file.Filename, remote))
                continue;
            listedSize_.reset();
            if (file.SizeState == FileSizeState::Known)
                listedSize_ = file.FileSize;
            else if (file.SizeState == FileSizeState::Unreadable)
                failLocally(kFtpErrorUnreadable, "The listing gives no readable size for " + remote + ".");
        }
    }
    // A listing cut at its cap or unreadable means a server not to be
    // trusted with the transfer either.
    if (localFailure_)
        return false;
    // With no limit, the listed size is past what is allowed, and the download is refused before
    // any byte is written.
    const auto limit = fileSizeLimit(announcedSize_, listedSize_, sizeCap_);
    if (!limit) {
        sentTooMuch_ = true;
        failLocally(kFtpErrorTooLarge, statedTooLargeText(*listedSize_, announcedSize_, sizeCap_));
        return false;
    }
    sizeLimit_ = *limit;
    // Offset 2000 on a file listed at 2000 bytes has nothing left to fetch.
    if (listedSize_ && offset >= *listedSize_) {
        failLocally(kFtpErrorIncomplete,
                    "Nothing is left to fetch: the download would start at byte " + std::to_string(offset)
                        + " of a file listed with " + std::to_string(*listedSize_) + " bytes.");
        return false;
    }
    pendingData_.clear();
    if (!command("TYPE", mode == 0 ? "A" : "I", {200}))
        return false;
    transferMode_ = mode;
    if (!openDataConnection())
        return false;
    if (offset > 0 && !command("REST", std::to_string(offset), {350})) {
        closeDataConnection();
        return false;
    }

    // The transfer flags are set before RETR, so that onData sends early bytes to pendingData_ and
    // not to the listing.
    transferInProgress_ = true;
    localFileName_ = local;
    localWriteFailed_ = false;
    overrun_ = false;
    received_ = 0;
    transferOffset_ = offset;
    send("RETR", remote);
    bool started = false;
    std::optional<Reply> reply;
    // The local file is opened on the first preliminary reply, and only if it is not open already.
    while ((reply = takeReply()) && (reply->code == 150 || reply->code == 125)) {
        started = true;
        if (!localFile_)
            (void)openLocalFile(offset);
        emit StateChanged(FTP_TRANSFER_STARTING);
    }
    if (!reply || (reply->code != 226 && reply->code != 250)) {
        if (reply)
            recordReplyError(reply->code);
        closeDataConnection();
        clearTransfer();
        return false;
    }
    const bool dataEnded = waitForDataEnd();
    closeDataConnection();
    clearTransfer();
    if (!transferWasWhole(started, dataEnded, offset))
        return false;
    emit StateChanged(FTP_TRANSFER_COMPLETED);
    return true;
}

// Checks run in order: a local fault, a failed write (reported as 451), a 426, no start at all, an
// overrun without a listed size, and then overrun or length mismatch. With offset 500 and a listed
// size of 2000, 1500 bytes received pass, while 1400 end "at byte 1900 of 2000".
bool FtpClient::transferWasWhole(bool started, bool dataEnded, std::int64_t offset)
{
    if (localFailure_)
        return false;
    if (localWriteFailed_) {
        recordReplyError(451);
        return false;
    }
    if (lastResponse_.starts_with("426"))
        return false;
    if (!started) {
        failLocally(kFtpErrorIncomplete, "The server reported the transfer done without starting it.");
        return false;
    }
    const std::int64_t total = offset + received_;
    if (overrun_ && !listedSize_) {
        failLocally(kFtpErrorTooLarge, sentTooMuchText(sizeLimit_, announcedSize_));
        return false;
    }
    if (overrun_ || (listedSize_ && total != *listedSize_)) {
        failLocally(kFtpErrorIncomplete,
                    overrun_
                        ? "The server sent more than the " + std::to_string(*listedSize_) + " bytes the listing gave."
                        : "The transfer ended at byte " + std::to_string(total) + " of " + std::to_string(*listedSize_)
                            + ".");
        return false;
    }
    // Without a listed size, only the end of the data connection tells
    // that everything came.
    return listedSize_.has_value() || dataEnded;
}

// The finish lambda closes the source file, clears the upload flag and closes the data connection
// on every exit once the file is open.
bool FtpClient::UploadFile(const std::string& local, const std::string& remote, int mode, std::int64_t offset)
{
    BusyScope busy(*this);
    std::FILE* source = std::fopen(local.c_str(), "rb");
    if (!source)
        return false;
    const auto finish = [&](bool result) {
        std::fclose(source);
        uploadInProgress_ = false;
        closeDataConnection();
        return result;
    };
    if (offset > 0 && std::fseek(source, static_cast<long>(offset), SEEK_SET) != 0)
        return finish(false);
    if (!command("TYPE", mode == 0 ? "A" : "I", {200}))
        return finish(false);
    transferMode_ = mode;
    if (!openDataConnection())
        return finish(false);
    if (offset > 0 && !command("REST", std::to_string(offset), {350}))
        return finish(false);

    uploadInProgress_ = true;
    send("STOR", remote);
    auto reply = takeReply();
    if (!reply || (reply->code != 150 && reply->code != 125)) {
        if (reply)
            recordReplyError(reply->code);
        return finish(false);
    }
    // In active mode, this waits for the server's connection to arrive through the listener.
    if (!waitUntil([this] { return sckData_ && sckData_->state() == QAbstractSocket::ConnectedState; }))
        return finish(false);

    std::int64_t sent = 0;
    std::vector<char> block(kUploadBlock);
    while (const std::size_t read = std::fread(block.data(), 1, block.size(), source)) {
        sckData_->write(block.data(), static_cast<qint64>(read));
        // Each block must drain fully, and the data socket must survive, before the next block is
        // read.
        if (!waitUntil([this] { return !sckData_ || sckData_->bytesToWrite() == 0; }) || !sckData_)
            return finish(false);
        sent += static_cast<std::int64_t>(read);
        emit UploadProgress(sent);
    }
    // Closing the data side tells the server the file has ended, and only then is the final 226 or
    // 250 read.
    sckData_->disconnectFromHost();
    (void)waitUntil([this] { return !sckData_ || sckData_->state() == QAbstractSocket::UnconnectedState; });
    reply = takeReply();
    if (!reply || (reply->code != 226 && reply->code != 250)) {
        if (reply)
            recordReplyError(reply->code);
        return finish(false);
    }
    return finish(true);
}

bool FtpClient::RenameFile(const std::string& oldName, const std::string& newName)
{
    BusyScope busy(*this);
    // RNTO is sent only after RNFR gets its 350.
    return command("RNFR", oldName, {350}) && command("RNTO", newName, {250});
}

bool FtpClient::DeleteFile(const std::string& name)
{
    BusyScope busy(*this);
    return command("DELE", name, {250});
}

bool FtpClient::CreateDirectory(const std::string& name)
{
    BusyScope busy(*this);
    return command("MKD", name, {257});
}

bool FtpClient::RemoveDirectory(const std::string& name)
{
    BusyScope busy(*this);
    return command("RMD", name, {250});
}

bool FtpClient::CancelTransfer()
{
    BusyScope busy(*this);
    send("ABOR");
    // No answer in time counts as "226".
    const auto reply = takeReply();
    // A missing reply is treated as 226, so the call returns true only when the server actually
    // answers 426.
    const int code = reply ? reply->code : 226;
    if (transferInProgress_ || uploadInProgress_) {
        closeDataConnection();
        clearTransfer();
    }
    return code == 426;
}

}  // namespace nvlive
