/*
 * Serves a nonblocking Unix socket from the Qt event loop. A read notifier on the listening
 * descriptor calls acceptPending, which gives each connection its own read notifier and idle
 * timer. readFrom gathers exactly one header and payload and passes a whole message to the
 * handler; answer sends one frame back and drops the connection. connections_ owns every
 * Connection, while the notifier and timer lambdas hold raw pointers to them, so drop looks a
 * pointer up before using it. drop is the only place a connection's descriptor is closed.
 */
#include "scanner/app/instance_server.h"

#include "scanner/app/socket_address.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace instance {

// The notifier and timer are parented to the server and released by drop through deleteLater.
struct InstanceServer::Connection {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QTimer* deadline = nullptr;
    QByteArray received;  // never more than one header and its payload
};

namespace {

// Reads errno when called, so it must come straight after the failing call.
QString systemError(const char* what)
{
    return QString("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// Errors after which the same pending connection can be accepted later.
bool outOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

InstanceServer::InstanceServer(Handler handler, ServerLimits limits, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), limits_(limits)
{
    // The retry timer exists from construction, because close dereferences it even when listen has
    // never run.
    acceptRetry_ = new QTimer(this);
    acceptRetry_->setSingleShot(true);
    acceptRetry_->setInterval(limits_.acceptRetryMs);
    // Re-enables the notifier and drains the queue right away, instead of waiting for the next
    // notification.
    connect(acceptRetry_, &QTimer::timeout, this, [this] {
        if (acceptNotifier_)
            acceptNotifier_->setEnabled(true);
        acceptPending();
    });
}

InstanceServer::~InstanceServer()
{
    close();
}

std::optional<Failure> InstanceServer::listen(const std::string& path)
{
    // Closes first, so a second listen does not keep the earlier descriptor or socket file.
    close();
    const SocketAddress address(path);
    if (!address.failure().empty())
        return Failure{QString("the socket path %1 cannot be used: %2")
                           .arg(QString::fromStdString(path), QString::fromStdString(address.failure()))};

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Failure{systemError("cannot make the socket")};
    // Holding the lock, a socket of that name can only be left over.
    ::unlink(path.c_str());
    // When the SOMAXCONN backlog fills, a client's nonblocking connect sees EAGAIN and retries.
    if (::bind(fd, address.get(), address.size()) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        // The message is built before ::close, which may change errno.
        Failure failed{QString("cannot listen on %1: %2")
                           .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(errno)))};
        ::close(fd);
        return failed;
    }
    listenFd_ = fd;
    path_ = path;
    acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, &InstanceServer::acceptPending);
    return std::nullopt;
}

void InstanceServer::close()
{
    // drop erases the front entry each time, so the loop ends with the list empty.
    while (!connections_.empty())
        drop(connections_.front().get());
    acceptRetry_->stop();
    if (acceptNotifier_) {
        acceptNotifier_->setEnabled(false);
        // Disabled at once so it fires no more; the event loop deletes it later.
        acceptNotifier_->deleteLater();
        acceptNotifier_ = nullptr;
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
        listenFd_ = -1;
    }
}

void InstanceServer::acceptPending()
{
    // Accepts until accept fails, usually with EAGAIN when the queue is empty, so one notification
    // drains every pending connection.
    while (listenFd_ >= 0) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (outOfResources(errno)) {
                // The connection stays queued; the socket stays bound.
                acceptNotifier_->setEnabled(false);
                // Qt read notifiers are level-triggered. Left enabled, this one would fire again
                // at once with the same error. The retry timer turns it back on after
                // acceptRetryMs.
                acceptRetry_->start();
            }
            return;
        }
        // At the limit the oldest connection is closed without an answer. For example, with
        // connections at 16, accepting a 17th closes the first one still open.
        if (static_cast<int>(connections_.size()) >= limits_.connections)
            drop(connections_.front().get());
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        raw->fd = fd;
        raw->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { readFrom(raw); });
        raw->deadline = new QTimer(this);
        raw->deadline->setSingleShot(true);
        connect(raw->deadline, &QTimer::timeout, this, [this, raw] { drop(raw); });
        // idleMs counts from accepting, not from the last byte, so with the default a peer that
        // sends slowly is still dropped 5000 ms after connecting.
        raw->deadline->start(limits_.idleMs);
        connections_.push_back(std::move(connection));
    }
}

void InstanceServer::readFrom(Connection* connection)
{
    // Reads only up to the end of the current frame: the five header bytes first, then
    // header.length more. Nothing past one frame is ever buffered.
    std::size_t wanted = kHeaderBytes;
    if (static_cast<std::size_t>(connection->received.size()) >= kHeaderBytes)
        wanted += readHeader(connection->received.constData()).length;
    const std::size_t have = static_cast<std::size_t>(connection->received.size());
    char buffer[4096];
    const ssize_t count = ::read(connection->fd, buffer, std::min(sizeof(buffer), wanted - have));
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // A count of 0 is end of file: the peer closed before its whole message arrived.
    if (count <= 0) {
        drop(connection);  // closed, or broken, before the whole message
        return;
    }
    connection->received.append(buffer, count);
    if (static_cast<std::size_t>(connection->received.size()) < kHeaderBytes)
        return;
    const Header header = readHeader(connection->received.constData());
    // Checked as soon as the header is complete, before any payload is read.
    if (header.length > limits_.messageBytes) {
        answer(connection,
               {AnswerKind::Refused, QString("the message is longer than %1 bytes").arg(limits_.messageBytes)});
        return;
    }
    if (static_cast<std::size_t>(connection->received.size()) < kHeaderBytes + header.length)
        return;
    // Because reads stop at the end of the frame, everything after byte 5 is exactly the
    // header.length payload bytes.
    const QByteArray payload = connection->received.mid(static_cast<qsizetype>(kHeaderBytes));
    // Any other kind byte skips the switch and reaches the Refused answer below.
    switch (static_cast<MessageKind>(header.kind)) {
    case MessageKind::ScanFolder:
    case MessageKind::ShowWindow:
        answer(connection, handler_(static_cast<MessageKind>(header.kind), payload));
        return;
    }
    answer(connection, {AnswerKind::Refused, "the scanner does not know this kind of message"});
}

void InstanceServer::answer(Connection* connection, const Answer& reply)
{
    const QByteArray bytes = frame(static_cast<char>(reply.kind), reply.reason.toUtf8().left(kMaxReasonBytes));
    // A few bytes into an empty socket buffer; a peer that does not read
    // them loses its answer, nothing more.
    [[maybe_unused]] const ssize_t written = ::send(connection->fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
    // Each connection gets exactly one answer and is then closed.
    drop(connection);
}

void InstanceServer::drop(Connection* connection)
{
    auto found = std::find_if(connections_.begin(), connections_.end(),
                              [connection](const auto& held) { return held.get() == connection; });
    // A pointer already dropped is ignored, so calling drop twice for the same connection does
    // nothing.
    if (found == connections_.end())
        return;
    // Called from the connection's own notifier or timer: they go later.
    connection->notifier->setEnabled(false);
    connection->notifier->deleteLater();
    connection->deadline->stop();
    connection->deadline->deleteLater();
    ::close(connection->fd);
    // Erasing destroys the Connection. Because its notifier is disabled and its timer stopped,
    // neither lambda runs with the freed pointer.
    connections_.erase(found);
}

}  // namespace instance
