#pragma once
// The listening end of the running scanner's local socket. It takes one
// framed message per connection, hands it to its handler and sends the
// handler's answer back. Whatever the peer does, it holds a bounded number
// of connections (a new one closes the oldest), reads no more than one
// frame of bounded length, closes a connection that has not sent its whole
// message in time, and stays bound when accepting fails for a while (out
// of descriptors): it tries again shortly.

#include "scanner/app/instance_protocol.h"

#include <QObject>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;
class QTimer;

namespace instance {

struct Answer {
    AnswerKind kind = AnswerKind::Accepted;
    QString reason;  // for Refused
};

struct ServerLimits {
    int connections = 16;
    std::uint32_t messageBytes = kMaxMessageBytes;
    int idleMs = 5000;        // from accepting to the whole message
    int acceptRetryMs = 250;  // after an accept error
};

class InstanceServer : public QObject {
public:
    using Handler = std::function<Answer(MessageKind kind, const QByteArray& payload)>;

    InstanceServer(Handler handler, ServerLimits limits, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Binds and listens at path, replacing a socket left there; the folder
    // is the caller's to keep private.
    [[nodiscard]] std::optional<Failure> listen(const std::string& path);
    // Stops listening, closes every connection and removes the socket.
    void close();
    bool listening() const { return listenFd_ >= 0; }
    // The connections held now.
    std::size_t openConnections() const { return connections_.size(); }

private:
    struct Connection;

    void acceptPending();
    void readFrom(Connection* connection);
    void answer(Connection* connection, const Answer& reply);
    void drop(Connection* connection);

    Handler handler_;
    ServerLimits limits_;
    std::string path_;
    int listenFd_ = -1;
    QSocketNotifier* acceptNotifier_ = nullptr;
    QTimer* acceptRetry_ = nullptr;
    std::list<std::unique_ptr<Connection>> connections_;  // oldest first
};

}  // namespace instance
