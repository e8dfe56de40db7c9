#pragma once
// A scriptable HTTP server for one test, run by the test's own Qt event
// loop on 127.0.0.1 and a port the system chose. Each connection reads the
// request up to its empty line, records it, then plays its script: bytes
// sent at once or one at a time, pauses, and a close; a script that ends
// without a close leaves the connection open and silent. Connections after
// the last script replay the last one.

#include <QTcpServer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class HostileHttpServer {
public:
    struct Step {
        enum class Kind { Send, Trickle, Wait, Close };
        Kind kind = Kind::Send;
        std::string bytes;
        int milliseconds = 0;
    };
    using Script = std::vector<Step>;

    static Step send(std::string bytes) { return {Step::Kind::Send, std::move(bytes), 0}; }
    // One byte every `milliseconds`.
    static Step trickle(std::string bytes, int milliseconds)
    {
        return {Step::Kind::Trickle, std::move(bytes), milliseconds};
    }
    static Step wait(int milliseconds) { return {Step::Kind::Wait, {}, milliseconds}; }
    static Step close() { return {Step::Kind::Close, {}, 0}; }

    explicit HostileHttpServer(std::vector<Script> scripts);
    ~HostileHttpServer();
    HostileHttpServer(const HostileHttpServer&) = delete;
    HostileHttpServer& operator=(const HostileHttpServer&) = delete;

    bool running() const { return server_.isListening(); }
    int port() const { return server_.serverPort(); }
    std::string url(std::string_view path) const;
    // Each request as received, up to and without its empty line.
    const std::vector<std::string>& requests() const { return requests_; }

private:
    struct Connection;
    void accept();

    QTcpServer server_;
    std::vector<Script> scripts_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<std::string> requests_;
};

}  // namespace testing_support
