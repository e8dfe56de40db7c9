/*
 * Sends one frame to the scanner's Unix socket and reads one answer frame, but only after checking
 * that the peer runs as this process's effective user. One deadline covers connecting, writing and
 * both reads, so a slow scanner cannot stretch the exchange past timeoutMs. Connection owns the
 * descriptor and closes it on every return path, including early refusals.
 */
#include "scanner/app/instance_client.h"

#include "scanner/app/socket_address.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace instance {

namespace {

// A connected socket, closed when it goes.
class Connection {
public:
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

    // Connects within the deadline; a full queue of a busy scanner is tried
    // again until then.
    [[nodiscard]] bool open(const std::string& path, const QDeadlineTimer& deadline)
    {
        const SocketAddress address(path);
        if (!address.failure().empty())
            return false;
        // The socket is nonblocking, so send and recv return EAGAIN instead of blocking past the
        // deadline. SOCK_CLOEXEC keeps the descriptor out of any program this process executes.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            return false;
        // On a nonblocking Unix socket, connect fails with EAGAIN when the listener's backlog is
        // full. That case is retried every 10 ms until the deadline. Any other error, such as a
        // missing socket file or no listener, ends at once.
        while (::connect(fd_, address.get(), address.size()) != 0) {
            if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired())
                return false;
            ::poll(nullptr, 0, 10);
        }
        return true;
    }

    // The user id the peer listened as.
    std::optional<uid_t> peerUser() const
    {
        // For a connected Unix stream socket, SO_PEERCRED reports the credentials the peer had
        // when it called listen.
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
            return std::nullopt;
        return credentials.uid;
    }

    // Keeps sending until every byte is out, and waits for POLLOUT with the time left when the
    // buffer is full. MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that
    // would end the process.
    [[nodiscard]] bool writeAll(const QByteArray& bytes, const QDeadlineTimer& deadline) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::send(fd_, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (count > 0) {
                done += count;
            } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!wait(POLLOUT, deadline))
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

    // Exactly size bytes, or nothing.
    [[nodiscard]] std::optional<QByteArray> readExactly(std::size_t size, const QDeadlineTimer& deadline) const
    {
        QByteArray bytes;
        while (static_cast<std::size_t>(bytes.size()) < size) {
            char buffer[512];
            const ssize_t count =
                ::recv(fd_, buffer, std::min(sizeof(buffer), size - static_cast<std::size_t>(bytes.size())), 0);
            if (count > 0) {
                bytes.append(buffer, count);
            } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!wait(POLLIN, deadline))
                    return std::nullopt;
            } else {
                // A return of 0 means the peer closed before size bytes arrived, so the partial
                // bytes are discarded.
                return std::nullopt;
            }
        }
        return bytes;
    }

private:
    bool wait(short events, const QDeadlineTimer& deadline) const
    {
        pollfd watched{fd_, events, 0};
        const auto left = deadline.remainingTime();
        // Gives false when no time is left or poll times out. After a ready poll the caller
        // retries, and that recv or send reports any error or hang-up.
        return left > 0 && ::poll(&watched, 1, static_cast<int>(left)) > 0;
    }

    int fd_ = -1;
};

// Gives nullopt only when the peer's credentials can be read and match the effective user.
// Unreadable credentials count as foreign and are reported as user "unknown".
std::optional<SendOutcome> foreignOwner(const Connection& connection, const std::string& path)
{
    const auto peer = connection.peerUser();
    if (peer && *peer == ::geteuid())
        return std::nullopt;
    return SendOutcome{Delivery::ForeignOwner,
                       QString("the socket %1 is not this user's (it belongs to user %2)")
                           .arg(QString::fromStdString(path), peer ? QString::number(*peer) : QString("unknown"))};
}

}  // namespace

SendOutcome sendMessage(const std::string& socketPath, MessageKind kind, const QByteArray& payload, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    Connection connection;
    if (!connection.open(socketPath, deadline))
        return {Delivery::NoAnswer, "no scanner listens"};
    if (auto refused = foreignOwner(connection, socketPath))
        return *refused;
    if (!connection.writeAll(frame(static_cast<char>(kind), payload), deadline))
        return {Delivery::NoAnswer, "the scanner did not take the message"};
    const auto head = connection.readExactly(kHeaderBytes, deadline);
    if (!head)
        return {Delivery::NoAnswer, "the scanner did not answer"};
    const Header header = readHeader(head->constData());
    // Checked before the reason is read, so an answer header with a large length cannot make the
    // client wait for or hold up to four gigabytes.
    if (header.length > kMaxReasonBytes)
        return {Delivery::NoAnswer, "the scanner's answer is too long"};
    const auto reason = connection.readExactly(header.length, deadline);
    if (!reason)
        return {Delivery::NoAnswer, "the scanner's answer was cut short"};
    // A kind byte other than 'A' or 'R' leaves the switch and reaches the last return, after its
    // payload has already been read in full.
    switch (static_cast<AnswerKind>(header.kind)) {
    case AnswerKind::Accepted:
        return {Delivery::Delivered, {}};
    case AnswerKind::Refused:
        return {Delivery::Refused, QString::fromUtf8(*reason)};
    }
    return {Delivery::NoAnswer, "the scanner's answer is not understood"};
}

bool answers(const std::string& socketPath, int timeoutMs)
{
    Connection connection;
    // Connects only to learn who listens. Nothing is sent, and the connection closes when the
    // function returns.
    return connection.open(socketPath, QDeadlineTimer(timeoutMs)) && !foreignOwner(connection, socketPath);
}

}  // namespace instance
