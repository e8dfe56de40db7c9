/*
 * A scripted HTTP server. Each accepted socket gets a Connection holding its script, a single-shot
 * timer and the request read so far. Once the header's blank line arrives, play() walks the
 * script. It sends bytes at once, writes one byte per timer tick, pauses, or closes, and each
 * timeout re-enters play() where it stopped. The destructor stops every timer and cuts each
 * socket's signal links before aborting it, so neither timeouts nor readyRead reach a Connection
 * while the server is torn down.
 */
#include "support/hostile_http_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace testing_support {

struct HostileHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QTimer timer;
    Script script;
    std::size_t step = 0;
    std::size_t sent = 0;  // bytes of the current trickle already sent
    std::string request;
    // Set once the first complete header arrives. Later data are still appended, but they never
    // start the script again.
    bool playing = false;

    // Runs the steps that need no waiting, then arms the timer for the next.
    void play()
    {
        while (step < script.size()) {
            const Step& current = script[step];
            switch (current.kind) {
            case Step::Kind::Send:
                socket->write(current.bytes.data(), static_cast<qint64>(current.bytes.size()));
                ++step;
                break;
            case Step::Kind::Trickle:
                // A finished trickle resets the counter for any later trickle and moves on without
                // waiting.
                if (sent == current.bytes.size()) {
                    sent = 0;
                    ++step;
                    break;
                }
                // For trickle("HTTP", 100), "H" goes out at once. Each timeout writes the next
                // byte, and the timeout after "P" finds sent == 4 and moves on, 100 ms after the
                // last byte.
                socket->write(current.bytes.data() + sent, 1);
                ++sent;
                timer.start(current.milliseconds);
                return;
            case Step::Kind::Wait:
                ++step;
                // The step is advanced before the wait, so the timeout resumes with the step after
                // the wait.
                timer.start(current.milliseconds);
                return;
            case Step::Kind::Close:
                ++step;
                // No timer is armed here, so steps after a close never run.
                socket->disconnectFromHost();
                return;
            }
        }
    }
};

HostileHttpServer::HostileHttpServer(std::vector<Script> scripts) : scripts_(std::move(scripts))
{
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    // Port 0 lets the system pick a port; port() reads back the one chosen.
    server_.listen(QHostAddress::LocalHost, 0);
}

HostileHttpServer::~HostileHttpServer()
{
    for (auto& connection : connections_) {
        connection->timer.stop();
        QObject::disconnect(connection->socket, nullptr, nullptr, nullptr);
        connection->socket->abort();
    }
    server_.close();
}

std::string HostileHttpServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

void HostileHttpServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        Connection* c = connection.get();
        c->socket = socket;
        c->timer.setSingleShot(true);
        // Connection n, counting from 0, gets script n, and every connection past the last script
        // reuses the last one. With no scripts, the connection records its request and sends
        // nothing.
        if (!scripts_.empty())
            c->script = scripts_[std::min(connections_.size(), scripts_.size() - 1)];
        QObject::connect(&c->timer, &QTimer::timeout, [c] { c->play(); });
        QObject::connect(socket, &QTcpSocket::readyRead, [this, c] {
            c->request += c->socket->readAll().toStdString();
            const auto end = c->request.find("\r\n\r\n");
            if (c->playing || end == std::string::npos)
                return;
            c->playing = true;
            // Only the header part is recorded, without the blank line and without any body that
            // came with it.
            requests_.push_back(c->request.substr(0, end));
            c->play();
        });
        connections_.push_back(std::move(connection));
    }
}

}  // namespace testing_support
