#pragma once
// A scripted FTP server inside the test program, for the replies and data a
// well-behaved server never sends. It listens on 127.0.0.1 (a port the
// system picks) and answers like a small anonymous server with one listing
// and one file, until a test replaces the answer to a command word. It runs
// on the test's own event loop, which the FTP client drives while it waits,
// so a test needs no thread and no second process.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace testing_support {

class ScriptedFtpServer : public QObject {
public:
    using Answer = std::function<void(const std::string& argument)>;

    ScriptedFtpServer();
    ~ScriptedFtpServer() override;
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    bool listening() const;
    std::string port() const;

    // The greeting sent on connection, the output of every LIST and the
    // content of every RETR (from the REST offset on).
    QByteArray greeting = "220 Ready.\r\n";
    // When set, greets instead of the greeting text.
    std::function<void(QTcpSocket&)> greet;
    QByteArray listing;
    QByteArray file;
    // Every command line received, without its CR LF.
    std::vector<std::string> received;

    // Replaces the answer to a command word ("RETR", "PASV"...).
    void on(const std::string& word, Answer answer);

    // Tools for answers.
    void reply(const QByteArray& text);
    QTcpSocket* control() const { return control_; }
    std::uint64_t restOffset() const { return restOffset_; }
    // Opens a new data listener on 127.0.0.1, as PASV does; its port.
    quint16 openPassive();
    // The port of the data listener opened by the last PASV (0: none).
    quint16 passivePort() const;
    // The address and port the last PORT command named.
    std::optional<std::pair<QHostAddress, quint16>> portTarget() const { return portTarget_; }
    // Runs use once the data connection is up: the one the client made
    // after PASV, or, after PORT, one this server opens to that address.
    void withData(std::function<void(QTcpSocket&)> use);
    // The usual transfer: 150, the bytes on the data connection, which is
    // then closed, and 226.
    void transfer(const QByteArray& bytes);
    // Keeps writing what next() gives whenever the socket's output runs
    // low, until next() gives nothing or the peer closes the socket.
    static void stream(QTcpSocket& socket, std::function<QByteArray()> next);
    // Writes one byte of bytes every intervalMs, then calls done (unless
    // the peer closed the socket first).
    static void trickle(QTcpSocket& socket, QByteArray bytes, int intervalMs, std::function<void()> done);

private:
    void onCommandData();
    void answer(const std::string& line);
    void runDataUse();

    QTcpServer* controlListener_;
    QTcpSocket* control_ = nullptr;
    QTcpServer* passiveListener_ = nullptr;
    QTcpSocket* data_ = nullptr;
    std::function<void(QTcpSocket&)> dataUse_;
    QByteArray commandBuffer_;
    std::map<std::string, Answer> answers_;
    std::uint64_t restOffset_ = 0;
    std::optional<std::pair<QHostAddress, quint16>> portTarget_;
};

// One Unix listing line for a file of the given size text.
QByteArray unixListingLine(const std::string& name, const std::string& size);

}  // namespace testing_support
