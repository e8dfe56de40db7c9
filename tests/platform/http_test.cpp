/*
 * Tests for the HTTP client, run against a local VendorServer and a one-shot raw socket server.
 * Each test starts its own servers, calls httpGet or HttpRequest, and then checks both what the
 * client returned and what the server saw. The servers can be set to send a body, a status, a
 * redirect, a held answer or an endless answer. RawAnswer sends fixed bytes, so a test can give
 * the client a malformed or oversized header that VendorServer would not produce.
 */
#include "platform/http.h"
#include "support/vendor_server.h"

#include <gtest/gtest.h>

#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;
using testing_support::VendorServer;

namespace {

// Long enough that only the tests that pass their own shorter timeout run into it.
constexpr auto kTimeout = 10s;
// VendorServer answers this lookup path with whatever setLookupBody gave it, as the tests below
// rely on.
const std::string kOneItemBatch = "/prox.asp?files=x|&p=5&s=2&sn=1";

// Builds the bytes 0 to 255 in ascending order, leaving out the one given, so 255 bytes for any
// byte left out.
std::string everyByteBut(char left)
{
    std::string text;
    for (int c = 0; c < 256; ++c)
        if (c != left)
            text += static_cast<char>(c);
    return text;
}

// One raw answer to one request, from 127.0.0.1 on a free port.
class RawAnswer {
public:
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads the port back. If
    // any step fails, port_ stays 0 and no thread starts, so a request to url() fails instead of
    // hanging. The thread accepts one connection and reads up to the blank line that ends the
    // request header, or until EOF or an error. It then sends the whole fixed answer whatever was
    // asked. MSG_NOSIGNAL turns a peer that closed early into a send error rather than a SIGPIPE.
    explicit RawAnswer(std::string answer) : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, answer = std::move(answer)] {
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(peer, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t n = ::send(peer, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(peer);
        });
    }
    // Shutting the listener down first makes an accept that is still waiting return, so join does
    // not block when no client ever connected.
    ~RawAnswer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    // Copying is deleted because the thread captures this.
    RawAnswer(const RawAnswer&) = delete;
    RawAnswer& operator=(const RawAnswer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/updates.txt"; }

private:
    int listener_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace

// The query holds every byte but '%', including '?' and '#', and the server must decode it back
// byte for byte. The raw target may carry only printable ASCII outside the listed set, so httpGet
// must escape controls, spaces, high bytes and those characters.
TEST(Http, ServerReceivesExactlyTheBytesOfTheAddress)
{
    VendorServer server;
    // "%" is left alone on purpose: an address may already carry escapes.
    std::string query = everyByteBut('%') + "\\C:\\Program Files\\a<b|c.exe|";
    HttpResponse response = httpGet("http://" + server.host() + "/prox.asp?files=" + query, kTimeout);

    ASSERT_TRUE(response.answered);
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].decodedTarget, "/prox.asp?files=" + query);
    std::string_view sent = received[0].target;
    // The query's own '?' byte must go out escaped, so the first '?' stays the only one.
    EXPECT_EQ(sent.find('?'), sent.rfind('?'));
    for (unsigned char c : sent)
        EXPECT_TRUE(c > 0x20 && c < 0x7F && std::string_view("\"#<>[\\]^`{|}").find(c) == std::string_view::npos)
            << "byte " << int(c) << " sent as it is";
}

// answered means some reply arrived, so a 404 still counts. A stopped server, an address with no
// host and a non-HTTP scheme all give answered false and an empty body.
TEST(Http, GetReportsStatusBodyAndFailures)
{
    VendorServer server;
    server.setLookupBody("abc|x.dll|6");
    server.setRootStatus(404);
    VendorServer down;
    std::string downHost = down.host();
    // The host is taken before stopping, so that address refuses connections.
    down.stop();

    HttpResponse lookup = httpGet("http://" + server.host() + kOneItemBatch, kTimeout);
    EXPECT_TRUE(lookup.answered);
    EXPECT_EQ(lookup.status, 200);
    EXPECT_EQ(lookup.body, "abc|x.dll|6");

    HttpResponse missing = httpGet("http://" + server.host() + "/", kTimeout);
    EXPECT_TRUE(missing.answered);
    EXPECT_EQ(missing.status, 404);

    for (const std::string& url :
         {"http://" + downHost + "/", std::string("http://"), std::string("ftp://127.0.0.1/")}) {
        HttpResponse failed = httpGet(url, kTimeout);
        EXPECT_FALSE(failed.answered) << url;
        EXPECT_EQ(failed.body, "") << url;
    }
}

TEST(Http, SlowServerRunsIntoTheTimeOut)
{
    VendorServer server;
    server.holdLookupAnswers();
    // The held answer never comes, so the 200ms limit ends the request.
    HttpResponse response = httpGet("http://" + server.host() + kOneItemBatch, 200ms);
    EXPECT_FALSE(response.answered);
    EXPECT_EQ(response.body, "");
}

// The body cycles through all 256 byte values, NUL included, so chunks must be counted in bytes.
// 3000 bytes in chunks of 1024 come out as 1024, 1024 and 952, and the next getChunk returns
// empty. Header names match in any case, and an absent header reads as "".
TEST(HttpRequest, StreamsHeadersAndBodyInChunks)
{
    VendorServer server;
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += static_cast<char>(i % 256);
    server.setLookupBody(body);

    HttpRequest request("http://" + server.host() + kOneItemBatch, kTimeout);
    // Busy-waits until the request has finished.
    while (request.stillExecuting()) {}
    ASSERT_TRUE(request.answered());
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.header("Content-Length"), "3000");
    EXPECT_EQ(request.header("content-TYPE"), "text/plain");
    EXPECT_EQ(request.header("X-Missing"), "");

    std::vector<std::size_t> sizes;
    std::string received;
    for (std::string chunk; !(chunk = request.getChunk(1024)).empty();) {
        sizes.push_back(chunk.size());
        received += chunk;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1024, 1024, 952}));
    EXPECT_EQ(received, body);
}

// Even when the answer is refused for its size, the status line has been read, so status is 200
// while the body stays empty.
TEST(Http, AReplyLargerThanTheCallerTakesEndsTheRequest)
{
    struct Case {
        std::string path;
        std::size_t bodyLimit;
        bool answered;
    } cases[] = {
        {"/", 0, true},                             // the status is all this caller wants
        {kOneItemBatch, kDefaultBodyLimit, false},  // an answer that never ends is no answer
        {kOneItemBatch, 1000, false},
    };
    for (const auto& c : cases) {
        VendorServer server;
        server.answerEndlessly();
        HttpResponse response = httpGet("http://" + server.host() + c.path, 2s, c.bodyLimit);
        EXPECT_EQ(response.answered, c.answered) << c.path << " " << c.bodyLimit;
        EXPECT_EQ(response.status, 200) << c.path;
        EXPECT_EQ(response.body, "") << c.path;
        // What the sockets hold between the two ends, and no more.
        EXPECT_LT(server.endlessBytesSent(), 16u << 20) << c.path << " " << c.bodyLimit;
    }
}

// A redirect to the same host is followed and yields the final 200 and body. A redirect to another
// host is not followed: the 302 itself is returned, with an empty body, and the other server gets
// no request at all.
TEST(Http, RedirectsAreFollowedOnlyOnTheSameServer)
{
    VendorServer server, elsewhere;
    server.setLookupBody("abc|x.dll|6");
    elsewhere.setLookupBody("def|y.dll|6");
    struct Case {
        std::string redirectHost;
        int status;
        std::string body;
    } cases[] = {
        {server.host(), 200, "abc|x.dll|6"},
        {elsewhere.host(), 302, ""},
    };
    for (const auto& c : cases) {
        server.redirectLookupsTo(c.redirectHost);
        HttpResponse response = httpGet("http://" + server.host() + kOneItemBatch, kTimeout);
        EXPECT_TRUE(response.answered) << c.redirectHost;
        EXPECT_EQ(response.status, c.status) << c.redirectHost;
        EXPECT_EQ(response.body, c.body) << c.redirectHost;
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << "another host was asked";
}

// Each X-Line is 8 + 54 + 2 = 64 bytes. 900 lines plus the status and Content-Length lines come to
// 57,638 bytes, under 64 KB. 1100 lines already make 70,400 bytes, over it. 20,000 lines send over
// a megabyte, and the client must give up without waiting for all of it.
TEST(Http, ResponseHeaderOver64KBIsNoAnswer)
{
    struct Case {
        std::size_t headerLines;  // of 64 bytes each
        bool answered;
    };
    for (const Case& c : {Case{900, true}, Case{1100, false}, Case{20'000, false}}) {
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
        for (std::size_t i = 0; i < c.headerLines; ++i)
            answer += "X-Line: " + std::string(54, 'l') + "\r\n";
        RawAnswer server(answer + "\r\nok");
        const HttpResponse response = httpGet(server.url(), kTimeout);
        EXPECT_EQ(response.answered, c.answered) << c.headerLines;
        EXPECT_EQ(response.body, c.answered ? "ok" : "") << c.headerLines;
    }
}
