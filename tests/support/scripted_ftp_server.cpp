/*
 * Serves FTP on loopback, keeping the first control connection and aborting any later one. Each
 * complete CR LF line is logged in received and dispatched by its first word to an Answer in
 * answers_, or answered with 502. PASV opens a fresh data listener and PORT records a target; the
 * last of the two wins. LIST and RETR go through transfer, which stores a data use that runs once
 * a data socket is connected, whichever side opened it. stream and trickle pace output from inside
 * such a use.
 */
#include "support/scripted_ftp_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace testing_support {

namespace {

const QHostAddress kLoopback("127.0.0.1");
// stream writes more only while fewer unsent bytes than this wait in the socket, so a large source
// is produced as the peer reads it.
constexpr qint64 kStreamLowWater = 256 * 1024;

}  // namespace

// Parented to this, so Qt deletes the listener with the server; port 0 in listen lets the system
// pick, and a failed listen shows as listening() false.
ScriptedFtpServer::ScriptedFtpServer() : controlListener_(new QTcpServer(this))
{
    connect(controlListener_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = controlListener_->nextPendingConnection()) {
            // Every connection after the first is aborted; deleteLater because this runs inside a
            // signal.
            if (control_) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            control_ = socket;
            connect(control_, &QTcpSocket::readyRead, this, &ScriptedFtpServer::onCommandData);
            if (greet)
                greet(*control_);
            else
                reply(greeting);
        }
    });
    (void)controlListener_->listen(kLoopback, 0);

    on("USER", [this](const std::string&) { reply("331 Password required.\r\n"); });
    on("PASS", [this](const std::string&) { reply("230 Logged in.\r\n"); });
    on("PWD", [this](const std::string&) { reply("257 \"/\" is the current directory.\r\n"); });
    on("CWD", [this](const std::string&) { reply("250 Directory changed.\r\n"); });
    on("TYPE", [this](const std::string&) { reply("200 Type set.\r\n"); });
    // toULongLong gives 0 for text that is not a number, so a bad REST restarts from the
    // beginning.
    on("REST", [this](const std::string& offset) {
        restOffset_ = QByteArray::fromStdString(offset).toULongLong();
        reply("350 Restarting.\r\n");
    });
    // The port goes out as high byte, low byte: port 50000 is sent as 195,80.
    on("PASV", [this](const std::string&) {
        const quint16 port = openPassive();
        reply("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port / 256) + ","
              + QByteArray::number(port % 256) + ").\r\n");
    });
    on("PORT", [this](const std::string& argument) {
        const QList<QByteArray> fields = QByteArray::fromStdString(argument).split(',');
        if (fields.size() != 6) {
            reply("501 Bad PORT.\r\n");
            return;
        }
        if (passiveListener_)
            std::exchange(passiveListener_, nullptr)->deleteLater();
        portTarget_ = {
            QHostAddress(QString::fromLatin1(fields[0] + "." + fields[1] + "." + fields[2] + "." + fields[3])),
            static_cast<quint16>(fields[4].toUInt() * 256 + fields[5].toUInt())};
        reply("200 PORT command successful.\r\n");
    });
    on("LIST", [this](const std::string&) { transfer(listing); });
    // exchange resets the offset to 0, so a REST applies to the next RETR only; an offset past the
    // end sends nothing.
    on("RETR",
       [this](const std::string&) { transfer(file.mid(static_cast<qsizetype>(std::exchange(restOffset_, 0)))); });
    on("ABOR", [this](const std::string&) { reply("226 Aborted.\r\n"); });
    on("QUIT", [this](const std::string&) { reply("221 Bye.\r\n"); });
}

ScriptedFtpServer::~ScriptedFtpServer() = default;

bool ScriptedFtpServer::listening() const
{
    return controlListener_->isListening();
}

std::string ScriptedFtpServer::port() const
{
    return std::to_string(controlListener_->serverPort());
}

void ScriptedFtpServer::on(const std::string& word, Answer answer)
{
    answers_[word] = std::move(answer);
}

void ScriptedFtpServer::reply(const QByteArray& text)
{
    // Text is dropped while no client is connected.
    if (control_)
        control_->write(text);
}

void ScriptedFtpServer::onCommandData()
{
    commandBuffer_ += control_->readAll();
    // Bytes of an unfinished line stay in commandBuffer_ until a later readyRead completes it.
    for (qsizetype end; (end = commandBuffer_.indexOf("\r\n")) >= 0;) {
        const std::string line = commandBuffer_.left(end).toStdString();
        commandBuffer_.remove(0, end + 2);
        received.push_back(line);
        const auto space = line.find(' ');
        // Matching is case-sensitive: "retr" gets 502. The argument is everything after the first
        // space, so "RETR my file" passes "my file".
        const std::string word = line.substr(0, space);
        const std::string argument = space == std::string::npos ? std::string{} : line.substr(space + 1);
        if (const auto it = answers_.find(word); it != answers_.end())
            it->second(argument);
        else
            reply("502 Command not implemented.\r\n");
    }
}

// Drops the old data socket and listener and clears any PORT target, so data then flows only
// through this new listener.
quint16 ScriptedFtpServer::openPassive()
{
    if (data_)
        data_->deleteLater();
    data_ = nullptr;
    if (passiveListener_) {
        passiveListener_->close();
        passiveListener_->deleteLater();
    }
    passiveListener_ = new QTcpServer(this);
    portTarget_.reset();
    // The lambda uses its own listener rather than passiveListener_, so it takes connections only
    // from the listener that was current when it was made. Only the first connection becomes
    // data_.
    connect(passiveListener_, &QTcpServer::newConnection, this, [this, listener = passiveListener_] {
        QTcpSocket* socket = listener->nextPendingConnection();
        if (!socket || data_)
            return;
        // Tied to the server rather than the listener, so deleting the listener does not take this
        // socket with it.
        socket->setParent(this);
        data_ = socket;
        runDataUse();
    });
    (void)passiveListener_->listen(kLoopback, 0);
    return passiveListener_->serverPort();
}

quint16 ScriptedFtpServer::passivePort() const
{
    return passiveListener_ ? passiveListener_->serverPort() : 0;
}

// After PASV the use runs now if the client has connected, otherwise on its connection. After PORT
// a new outbound socket runs it on connected. With neither, the use stays stored and runs on a
// later PASV connection.
void ScriptedFtpServer::withData(std::function<void(QTcpSocket&)> use)
{
    dataUse_ = std::move(use);
    if (passiveListener_) {
        runDataUse();
        return;
    }
    if (!portTarget_)
        return;
    if (data_)
        data_->deleteLater();
    data_ = new QTcpSocket(this);
    connect(data_, &QTcpSocket::connected, this, &ScriptedFtpServer::runDataUse);
    data_->connectToHost(portTarget_->first, portTarget_->second);
}

void ScriptedFtpServer::runDataUse()
{
    if (!dataUse_ || !data_ || data_->state() != QAbstractSocket::ConnectedState)
        return;
    // The use is moved out before it is called, so each runs at most once and may itself store a
    // new one.
    std::exchange(dataUse_, {})(*data_);
}

void ScriptedFtpServer::transfer(const QByteArray& bytes)
{
    reply("150 Opening data connection.\r\n");
    // bytes is captured by value, so the content is fixed when the command arrives; 226 follows
    // the write and the close request.
    withData([this, bytes](QTcpSocket& socket) {
        socket.write(bytes);
        socket.disconnectFromHost();
        reply("226 Transfer complete.\r\n");
    });
}

// The lambda runs again on every bytesWritten, so next() can be called again after it returned
// empty, whenever earlier bytes finish; the connection ends with the socket.
void ScriptedFtpServer::stream(QTcpSocket& socket, std::function<QByteArray()> next)
{
    const auto fill = [&socket, next = std::move(next)] {
        while (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() < kStreamLowWater) {
            const QByteArray chunk = next();
            if (chunk.isEmpty())
                return;
            socket.write(chunk);
        }
    };
    connect(&socket, &QTcpSocket::bytesWritten, &socket, fill);
    fill();
}

// The timer is a child of the socket and dies with it. With 3 bytes at 100 ms, bytes go out at
// 100, 200 and 300 ms and done runs at 400.
void ScriptedFtpServer::trickle(QTcpSocket& socket, QByteArray bytes, int intervalMs, std::function<void()> done)
{
    auto* timer = new QTimer(&socket);
    connect(timer, &QTimer::timeout, &socket,
            [&socket, timer, bytes = std::move(bytes), done = std::move(done), sent = qsizetype{0}]() mutable {
                if (socket.state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    return;
                }
                if (sent < bytes.size()) {
                    socket.write(bytes.mid(sent++, 1));
                    return;
                }
                timer->stop();
                if (done)
                    done();
            });
    timer->start(intervalMs);
}

QByteArray unixListingLine(const std::string& name, const std::string& size)
{
    // Size is inserted as text unchanged, so a test can send a size that is not a number.
    return QByteArray::fromStdString("-rw-r--r--   1 owner    group    " + size + " Jan  5 12:00 " + name + "\r\n");
}

}  // namespace testing_support
