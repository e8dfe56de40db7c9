/*
 * Runs an FTP client over Qt sockets: commands go out on a control socket, onControlData assembles
 * replies into a queue, and each public method sends a command and then blocks in waitUntil,
 * spinning short event loops until the reply or socket state it needs arrives or the time-out
 * passes. File and listing data travel on a second socket, either connected to the address a PASV
 * reply gives or accepted by the listener after PORT. onData routes incoming bytes to the listing
 * buffer, the open local file, or a pending buffer kept until the file is opened. The flags
 * transferInProgress_, uploadInProgress_, dataClosed_ and broken_ are how the event handlers and
 * the waiting method tell each other what happened. Failures set lastError_, usually from a table
 * keyed by reply code.
 */
#include "nvlive/ftp_connection.h"

#include "nvlive/ftp_location.h"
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

// Uploads read the local file and write it to the data socket in blocks of this size, waiting for
// each block to drain before reading the next.
constexpr std::size_t kUploadBlock = 64 * 1024;

// One row of the reply table: the client's error number for a server reply code, and the text
// recordReplyError puts in errorDescription_.
struct ReplyError {
    int number;
    std::string_view description;
};

// Built on the first call. The three 3xx rows carry empty descriptions, so recording one of them
// clears errorDescription_.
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

// Reads the first three characters as one integer and returns 0 unless exactly those three are
// consumed: "226 Done" gives 226, while "22x" stops after two characters and gives 0.
int replyCode(std::string_view text)
{
    if (text.size() < 3)
        return 0;
    int code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + 3, code);
    return error == std::errc{} && end == text.data() + 3 ? code : 0;
}

// Active data connections take their local ports from one counter for the
// whole process, from 1100 up, wrapping after 32768.
int nextActivePort()
{
    // The counter is static, so every client in the process shares it. A call that returns 32768
    // resets it, and the next call returns 1100 again.
    static int next = 1100;
    const int port = next;
    next = next >= 32768 ? 1100 : next + 1;
    return port;
}

}  // namespace

// Gives the name for states 0 to 10 and an empty string for any other number, negatives included.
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

// Busy is true from the start to the end of each public method.
class CFtpConnection::BusyScope {
public:
    // The count nests, so when one public method calls another (Connect calls GetCurrentDirectory,
    // DownloadFile calls EnumFiles), Busy stays true until the outermost method returns.
    explicit BusyScope(CFtpConnection& connection) : connection_(connection) { ++connection_.busy_; }
    ~BusyScope() { --connection_.busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CFtpConnection& connection_;
};

// Both sockets are children of this object and are deleted with it. The lambda turns only the
// control socket's lookup and connecting states into the first two progress states; every later
// state is emitted by the methods themselves.
CFtpConnection::CFtpConnection(QObject* parent)
    : QObject(parent), sckControl_(new QTcpSocket(this)), listener_(new QTcpServer(this))
{
    sckControl_->setObjectName("sckControl");
    connect(sckControl_, &QTcpSocket::readyRead, this, &CFtpConnection::onControlData);
    connect(sckControl_, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::HostLookupState)
            emit StateChanged(FTP_CONNECTION_RESOLVING_HOST);
        else if (state == QAbstractSocket::ConnectingState)
            emit StateChanged(FTP_CONNECTION_HOST_RESOLVED);
    });
    connect(listener_, &QTcpServer::newConnection, this, &CFtpConnection::acceptDataConnection);
    // timedOut reads this timer, so it has to be running before the first wait.
    activity_.start();
}

CFtpConnection::~CFtpConnection()
{
    // Blocked so that the aborts below send no signals while the object is being torn down.
    blockSignals(true);
    clearTransfer();
    if (sckData_)
        sckData_->abort();
    sckControl_->abort();
}

bool CFtpConnection::timedOut() const
{
    // Timeout is in seconds, a negative value counts as 0, and one second is added: Timeout 30
    // gives up 31000 ms after the last restart, and Timeout 0 after 1000 ms.
    return activity_.elapsed() >= (static_cast<qint64>(std::max(timeout_, 0)) + 1) * 1000;
}

// The handlers that run inside this loop call restartTimeout, so the deadline counts from the last
// bytes received, not from the call. The wait returns false when BreakeConnection has set broken_,
// or on time-out, which records error 58.
bool CFtpConnection::waitUntil(const std::function<bool()>& done)
{
    restartTimeout();
    while (!done()) {
        if (broken_)
            return false;
        if (timedOut()) {
            lastError_ = kFtpErrorTimeout;
            return false;
        }
        // A new nested loop on each pass. The 1 ms single-shot timer quits it, so the condition is
        // checked again even when no event arrives.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Cuts every complete reply off the buffer. For example, "150-Opening\r\n150 Done\r\n" becomes one
// Reply with code 150 whose text holds both lines.
void CFtpConnection::onControlData()
{
    replyBuffer_ += sckControl_->readAll();
    restartTimeout();
    // A reply is complete with its last line: "123 text", or after a
    // "123-" first line the line that starts with "123 ".
    while (true) {
        const auto firstEnd = replyBuffer_.indexOf("\r\n");
        if (firstEnd < 0)
            return;
        qsizetype end = firstEnd + 2;
        // Requiring firstEnd >= 4 puts index 3 inside the first line, so a short line such as
        // "12\r\n" is never read as a multi-line start.
        if (firstEnd >= 4 && replyBuffer_[3] == '-') {
            // The search runs over the whole buffer. If the closing "123 " line has not arrived
            // yet, the partial reply stays buffered until the next readyRead.
            const QByteArray last = "\r\n" + replyBuffer_.left(3) + " ";
            const auto lastStart = replyBuffer_.indexOf(last);
            if (lastStart < 0)
                return;
            const auto lastEnd = replyBuffer_.indexOf("\r\n", lastStart + 2);
            if (lastEnd < 0)
                return;
            end = lastEnd + 2;
        }
        const std::string text = replyBuffer_.left(end).toStdString();
        replyBuffer_.remove(0, end);
        Reply reply{replyCode(text), text};
        lastResponse_ = text;
        // A 426 is handled as soon as it arrives, whether or not a method is waiting for it. Its
        // text stays in lastResponse_, which DownloadFile checks at the end.
        if (reply.code == 426) {
            // The server ended the transfer: both connections go.
            lastError_ = replyErrors().at(426).number;
            errorDescription_ = replyErrors().at(426).description;
            if (transferInProgress_ || uploadInProgress_) {
                closeDataConnection();
                clearTransfer();
            }
            // Once aborted, the control socket is no longer connected, so takeReply returns at
            // once with no reply until Connect runs again.
            sckControl_->abort();
        }
        replies_.push_back(std::move(reply));
        emit ReplyMessage(text);
    }
}

void CFtpConnection::send(const std::string& word, const std::string& argument, bool secret)
{
    // Clears queued replies first, so a late or unsolicited reply that arrived earlier is never
    // taken as this command's answer.
    replies_.clear();
    const std::string line = argument.empty() ? word : word + " " + argument;
    sckControl_->write(QByteArray::fromStdString(line + "\r\n"));
    // secret masks only the echoed copy; the line written to the socket still carries the
    // argument.
    emit ReplyMessage((secret ? word + " **********" : line) + "\r\n");
}

// Waits until a reply is queued or the control socket leaves the connected state. With no reply,
// error 58 is recorded unless the socket has dropped and lastError_ already holds a number, such
// as the one the 426 handling set.
std::optional<CFtpConnection::Reply> CFtpConnection::takeReply()
{
    (void)waitUntil([this] { return !replies_.empty() || sckControl_->state() != QAbstractSocket::ConnectedState; });
    if (replies_.empty()) {
        if (lastError_ == 0 || sckControl_->state() == QAbstractSocket::ConnectedState)
            lastError_ = kFtpErrorTimeout;
        return std::nullopt;
    }
    Reply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

// Codes missing from the table leave lastError_ and errorDescription_ as they were.
void CFtpConnection::recordReplyError(int code)
{
    const auto& table = replyErrors();
    if (const auto it = table.find(code); it != table.end()) {
        lastError_ = it->second.number;
        errorDescription_ = std::string(it->second.description);
    }
}

// A reply outside expected and no reply at all both give nullopt; only lastError_ tells them
// apart.
std::optional<CFtpConnection::Reply> CFtpConnection::exchange(const std::string& word, const std::string& argument,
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

bool CFtpConnection::command(const std::string& word, const std::string& argument, std::initializer_list<int> expected,
                             bool secret)
{
    return exchange(word, argument, expected, secret).has_value();
}

// If no server is known even after the arguments are applied, Connect returns false and records no
// error. Otherwise the old connection, transfer and queued replies are all discarded before the
// new attempt.
bool CFtpConnection::Connect(const std::string& server, const std::string& port)
{
    BusyScope busy(*this);
    lastResponse_.clear();
    if (!server.empty())
        server_ = server;
    if (!port.empty())
        port_ = port;
    if (server_.empty())
        return false;

    broken_ = false;
    clearTransfer();
    closeDataConnection();
    sckControl_->abort();
    replyBuffer_.clear();
    replies_.clear();
    unsigned portNumber = 0;
    // The port must be the whole string and lie in 1..65535: "21" passes, while "21a", "0" and
    // "70000" fail without an error number.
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
        lastError_ = kFtpErrorTimeout;
        sckControl_->abort();
        return false;
    }
    emit StateChanged(FTP_CONNECTION_CONNECTED);

    const auto greeting = takeReply();
    if (!greeting)
        return false;
    bool loggedIn = false;
    // A 220 greeting goes on to log in, 120 records error 37, and any other code goes through the
    // table.
    if (greeting->code == 220) {
        emit StateChanged(FTP_CONNECTION_AUTHENTICATION);
        // An empty user name logs in as anonymous, which gets kAnonymousPassword when no password
        // is set. A named user with an empty password sends no USER at all, so Connect returns
        // false.
        const std::string user = user_.empty() ? "anonymous" : user_;
        std::string password = password_;
        if (password.empty() && user == "anonymous")
            password = kAnonymousPassword;
        if (!password.empty()) {
            // A 230 reply to USER logs in at once; a 331 requires PASS, which must then answer
            // 230.
            if (const auto userReply = exchange("USER", user, {230, 331}))
                loggedIn = userReply->code == 230 || command("PASS", password, {230}, true);
        }
        // Fills CurrentDirectory; a failed PWD does not fail the login.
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

bool CFtpConnection::CloseConnection()
{
    BusyScope busy(*this);
    // Error 59 while a download or upload flag is set.
    if (transferInProgress_ || uploadInProgress_) {
        lastError_ = kFtpErrorTransferInProgress;
        errorDescription_ = "Can't close control connection. Transfer in progress.";
        return false;
    }
    // The connection is torn down even when QUIT gets no 221; the result reports only whether 221
    // came.
    const bool said = command("QUIT", {}, {221});
    closeDataConnection();
    sckControl_->abort();
    return said;
}

// Usually runs from an event handler while a method is waiting. With a live data socket, only the
// data connection is cut and the control connection stays; otherwise the control socket is
// aborted. broken_ makes every later waitUntil fail at once until Connect clears it.
void CFtpConnection::BreakeConnection()
{
    if (sckData_ && sckData_->state() != QAbstractSocket::UnconnectedState)
        closeDataConnection();
    else
        sckControl_->abort();
    listener_->close();
    clearTransfer();
    broken_ = true;
}

bool CFtpConnection::SetCurrentDirectory(const std::string& directory)
{
    BusyScope busy(*this);
    return command("CWD", directory, {250});
}

bool CFtpConnection::SetParentAsCurrentDirectory()
{
    BusyScope busy(*this);
    return command("CDUP", {}, {250});
}

bool CFtpConnection::GetCurrentDirectory()
{
    BusyScope busy(*this);
    const auto reply = exchange("PWD", {}, {257});
    if (!reply)
        return false;
    // Takes the text between the first two double quotes: '257 "/pub" is current' gives /pub.
    // Without two quotes, CurrentDirectory keeps its old value and the call still returns true.
    const auto open = reply->text.find('"');
    const auto close = open == std::string::npos ? open : reply->text.find('"', open + 1);
    if (close != std::string::npos)
        currentDirectory_ = reply->text.substr(open + 1, close - open - 1);
    return true;
}

void CFtpConnection::closeDataConnection()
{
    // Closing the listener here means that after a PORT only one incoming connection is ever
    // accepted.
    listener_->close();
    if (!sckData_)
        return;
    QTcpSocket* socket = std::exchange(sckData_, nullptr);
    // Detaching this object's connections before the abort keeps onData and onDataClosed from
    // running for a socket being discarded. deleteLater leaves the deletion to the event loop.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // Set so that a waitForDataEnd in progress ends.
    dataClosed_ = true;
}

void CFtpConnection::attachDataSocket(QTcpSocket* socket)
{
    sckData_ = socket;
    // A socket from nextPendingConnection starts as the listener's child; reparenting ties its
    // lifetime to the client instead.
    sckData_->setParent(this);
    sckData_->setObjectName("sckData");
    connect(sckData_, &QTcpSocket::readyRead, this, &CFtpConnection::onData);
    connect(sckData_, &QTcpSocket::disconnected, this, &CFtpConnection::onDataClosed);
}

// The listing buffer, received_ and localWriteFailed_ are left as they are; fclose flushes what
// was written.
void CFtpConnection::clearTransfer()
{
    transferInProgress_ = false;
    uploadInProgress_ = false;
    pendingData_.clear();
    if (localFile_) {
        std::fclose(localFile_);
        localFile_ = nullptr;
    }
}

void CFtpConnection::onData()
{
    if (!sckData_)
        return;
    const QByteArray chunk = sckData_->readAll();
    restartTimeout();
    if (chunk.isEmpty())
        return;
    // Outside a download, bytes go to the listing buffer. During a download they go to the file
    // once it is open, and before that to pendingData_, which openLocalFile writes first.
    if (!transferInProgress_)
        listingBuffer_ += chunk;
    else if (localFile_)
        writeToLocalFile(chunk);
    else
        pendingData_ += chunk;
}

// received_ counts every byte received, even those a short fwrite lost; such a loss only sets
// localWriteFailed_, which DownloadFile reports as the 451 error. The progress count starts at 0
// for each transfer and does not include the resume offset.
void CFtpConnection::writeToLocalFile(const QByteArray& chunk)
{
    if (std::fwrite(chunk.constData(), 1, static_cast<std::size_t>(chunk.size()), localFile_)
        != static_cast<std::size_t>(chunk.size()))
        localWriteFailed_ = true;
    received_ += chunk.size();
    emit DownloadProgress(received_);
}

void CFtpConnection::onDataClosed()
{
    // Drains what the socket still holds before marking the end, so the tail of a listing or file
    // is not lost.
    onData();
    dataClosed_ = true;
}

void CFtpConnection::acceptDataConnection()
{
    QTcpSocket* accepted = listener_->nextPendingConnection();
    if (!accepted)
        return;
    // A new connection replaces any current data socket, and this call also closes the listener.
    closeDataConnection();
    attachDataSocket(accepted);
    dataClosed_ = false;
    restartTimeout();
    // Data may have come with the connection itself.
    onData();
}

// Chooses by PassiveMode as it stands at the call.
bool CFtpConnection::openDataConnection()
{
    return passive_ ? openPassiveConnection() : openActiveConnection();
}

bool CFtpConnection::openPassiveConnection()
{
    emit StateChanged(FTP_ESTABLISHING_DATA_CONNECTION);
    const auto reply = exchange("PASV", {}, {227});
    if (!reply)
        return false;
    const auto open = reply->text.find('(');
    // Searching from the '(' keeps a ')' that comes before it from being used.
    const auto close = reply->text.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    std::array<unsigned, 6> parts{};
    std::string_view fields = std::string_view(reply->text).substr(open + 1, close - open - 1);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto comma = fields.find(',');
        const std::string_view field = fields.substr(0, comma);
        if (std::from_chars(field.data(), field.data() + field.size(), parts[i]).ec != std::errc{} || parts[i] > 255)
            return false;
        if (comma == std::string_view::npos && i + 1 < parts.size())
            return false;
        fields.remove_prefix(comma == std::string_view::npos ? fields.size() : comma + 1);
    }
    const std::string address = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "."
        + std::to_string(parts[2]) + "." + std::to_string(parts[3]);
    const auto port = static_cast<quint16>(parts[4] * 256 + parts[5]);

    closeDataConnection();
    attachDataSocket(new QTcpSocket(this));
    sckData_->connectToHost(QString::fromStdString(address), port);
    // The wait also ends if sckData_ is cleared meanwhile, for example by a 426 or
    // BreakeConnection.
    if (!waitUntil([this] {
            return !sckData_ || sckData_->state() == QAbstractSocket::ConnectedState
                || sckData_->state() == QAbstractSocket::UnconnectedState;
        })
        || !sckData_ || sckData_->state() != QAbstractSocket::ConnectedState) {
        lastError_ = kFtpErrorTimeout;
        closeDataConnection();
        return false;
    }
    // Marks the data connection open, so waitForDataEnd waits for the server to close it.
    dataClosed_ = false;
    emit StateChanged(FTP_DATA_CONNECTION_ESTABLISHED);
    emit ReplyMessage("Connecting to: " + address + ":" + std::to_string(port) + "\r\n");
    return true;
}

// Listens on the control connection's local address, trying up to 1000 ports from the shared
// counter, then sends PORT with the dots turned into commas and the port split into two bytes:
// port 1100 is sent as ",4,76" because 4*256+76 = 1100.
bool CFtpConnection::openActiveConnection()
{
    emit StateChanged(FTP_ESTABLISHING_DATA_CONNECTION);
    closeDataConnection();
    const QHostAddress local = sckControl_->localAddress();
    int port = 0;
    for (int attempt = 0; attempt < 1000 && port == 0; ++attempt) {
        const int candidate = nextActivePort();
        if (listener_->listen(local, static_cast<quint16>(candidate)))
            port = candidate;
    }
    if (port == 0)
        return false;
    std::string address = local.toString().toStdString();
    std::replace(address.begin(), address.end(), '.', ',');
    if (!command("PORT", address + "," + std::to_string(port / 256) + "," + std::to_string(port % 256), {200})) {
        listener_->close();
        return false;
    }
    // Set before the server has connected, so acceptDataConnection attaches the socket later,
    // inside the wait for the transfer's reply.
    dataClosed_ = false;
    emit StateChanged(FTP_DATA_CONNECTION_ESTABLISHED);
    return true;
}

bool CFtpConnection::waitForDataEnd()
{
    // dataClosed_ turns true when onDataClosed sees the server close, or when closeDataConnection
    // runs.
    return waitUntil([this] { return dataClosed_; });
}

bool CFtpConnection::EnumFiles(CFtpFiles& files)
{
    BusyScope busy(*this);
    listingBuffer_.clear();
    if (!openDataConnection())
        return false;
    emit StateChanged(FTP_RETRIEVING_DIRECTORY_INFO);
    send("LIST");
    // Skips the preliminary 125 and 150 replies and requires a final 226 or 250.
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
    // The current year is passed to the parser along with the text.
    files = parseListing(listingBuffer_.toStdString(), QDate::currentDate().year());
    emit StateChanged(FTP_DIRECTORY_INFO_COMPLETED);
    listingBuffer_.clear();
    return true;
}

// Offset 0 deletes and recreates the file. A resume opens it for update and seeks to the offset,
// falling back to a new empty file when it cannot be opened, and still seeking. Any failure sets
// localWriteFailed_.
bool CFtpConnection::openLocalFile(std::int64_t offset)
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
    // Bytes that arrived before the file existed are written first, so their order is kept.
    if (!pendingData_.isEmpty()) {
        const QByteArray pending = std::exchange(pendingData_, {});
        writeToLocalFile(pending);
    }
    return true;
}

bool CFtpConnection::DownloadFile(const std::string& remote, const std::string& local, int mode, std::int64_t offset)
{
    BusyScope busy(*this);
    listedSize_ = 0;
    // Lists the current directory before the transfer flag is set, so the listing's bytes go to
    // the listing buffer. The match ignores case, the last match wins, and a failed listing leaves
    // 0.
    if (CFtpFiles files; EnumFiles(files)) {
        for (const CFtpFile& file : files)
            if (platform::equalsIgnoringCase(file.Filename, remote))
                listedSize_ = file.FileSize;
    }
    // Drops bytes left over from an earlier transfer so they do not start this file.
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

    // Set before RETR, so data that comes ahead of the 150 reply is held in pendingData_ rather
    // than taken as a listing.
    transferInProgress_ = true;
    localFileName_ = local;
    localWriteFailed_ = false;
    received_ = 0;
    send("RETR", remote);
    std::optional<Reply> reply;
    // The file is opened only on the first preliminary reply; later ones only emit the state
    // again.
    while ((reply = takeReply()) && (reply->code == 150 || reply->code == 125)) {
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
    (void)waitForDataEnd();
    closeDataConnection();
    emit StateChanged(FTP_TRANSFER_COMLETED);
    clearTransfer();
    // A failed write is reported as the 451 table entry, error 45.
    if (localWriteFailed_) {
        recordReplyError(451);
        return false;
    }
    // The 426 check catches a transfer the server aborted after the final reply was taken.
    return !lastResponse_.starts_with("426");
}

bool CFtpConnection::UploadFile(const std::string& local, const std::string& remote, int mode, std::int64_t offset)
{
    BusyScope busy(*this);
    std::FILE* source = std::fopen(local.c_str(), "rb");
    if (!source)
        return false;
    // Every exit after the fopen goes through finish, which closes the source, clears the upload
    // flag and drops the data connection.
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
    // In active mode the server's connection arrives only after STOR; acceptDataConnection
    // attaches it during this wait.
    if (!waitUntil([this] { return sckData_ && sckData_->state() == QAbstractSocket::ConnectedState; }))
        return finish(false);

    std::int64_t sent = 0;
    std::vector<char> block(kUploadBlock);
    while (const std::size_t read = std::fread(block.data(), 1, block.size(), source)) {
        sckData_->write(block.data(), static_cast<qint64>(read));
        // sckData_ can become null meanwhile through a 426 or BreakeConnection, which ends the
        // upload as a failure.
        if (!waitUntil([this] { return !sckData_ || sckData_->bytesToWrite() == 0; }) || !sckData_)
            return finish(false);
        sent += static_cast<std::int64_t>(read);
        emit UploadProgress(sent);
    }
    // Closing the data socket tells the server the file has ended; only then does it send the
    // final 226 or 250.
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

bool CFtpConnection::RenameFile(const std::string& oldName, const std::string& newName)
{
    BusyScope busy(*this);
    // RNTO is sent only after RNFR has answered 350.
    return command("RNFR", oldName, {350}) && command("RNTO", newName, {250});
}

bool CFtpConnection::DeleteFile(const std::string& name)
{
    BusyScope busy(*this);
    return command("DELE", name, {250});
}

bool CFtpConnection::CreateDirectory(const std::string& name)
{
    BusyScope busy(*this);
    // MKD succeeds only with 257, unlike the other commands here, which expect 250.
    return command("MKD", name, {257});
}

bool CFtpConnection::RemoveDirectory(const std::string& name)
{
    BusyScope busy(*this);
    return command("RMD", name, {250});
}

// Sends ABOR and reads only the first reply; when none comes in time, the code is taken as 226.
// Returns true only for 426, so 226 or silence gives false. Transfer state is dropped either way.
bool CFtpConnection::CancelTransfer()
{
    BusyScope busy(*this);
    send("ABOR");
    // No answer in time counts as "226".
    const auto reply = takeReply();
    const int code = reply ? reply->code : 226;
    if (transferInProgress_ || uploadInProgress_) {
        closeDataConnection();
        clearTransfer();
    }
    return code == 426;
}

}  // namespace nvlive
