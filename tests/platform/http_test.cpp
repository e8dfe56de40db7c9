#include "platform/http.h"
#include "support/vendor_server.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;
using testing_support::VendorServer;

namespace {

constexpr auto kTimeout = 10s;
const std::string kOneItemBatch = "/prox.asp?files=x|&p=5&s=2&sn=1";

std::string everyByteBut(char left)
{
    std::string text;
    for (int c = 0; c < 256; ++c)
        if (c != left)
            text += static_cast<char>(c);
    return text;
}

}  // namespace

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
    EXPECT_EQ(sent.find('?'), sent.rfind('?'));
    for (unsigned char c : sent)
        EXPECT_TRUE(c > 0x20 && c < 0x7F && std::string_view("\"#<>[\\]^`{|}").find(c) == std::string_view::npos)
            << "byte " << int(c) << " sent as it is";
}

TEST(Http, GetReportsStatusBodyAndFailures)
{
    VendorServer server;
    server.setLookupBody("abc|x.dll|6");
    server.setRootStatus(404);
    VendorServer down;
    std::string downHost = down.host();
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
    HttpResponse response = httpGet("http://" + server.host() + kOneItemBatch, 200ms);
    EXPECT_FALSE(response.answered);
    EXPECT_EQ(response.body, "");
}

TEST(HttpRequest, StreamsHeadersAndBodyInChunks)
{
    VendorServer server;
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += static_cast<char>(i % 256);
    server.setLookupBody(body);

    HttpRequest request("http://" + server.host() + kOneItemBatch, kTimeout);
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
