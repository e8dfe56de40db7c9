// The locations the downloader takes and the request it sends for them.

#include "nvlive/http_request.h"

#include <gtest/gtest.h>

namespace nvlive {
namespace {

TEST(HttpLocation, SplitsHostPortPathAndFileName)
{
    struct Case {
        std::string url;
        std::string host;
        int port;
        std::string path;
        std::string fileName;
    };
    const Case cases[] = {
        {"http://update.example/tools/setup.exe", "update.example", 80, "/tools/setup.exe", "setup.exe"},
        {"http://update.example:8080/tools/setup.exe", "update.example", 8080, "/tools/setup.exe", "setup.exe"},
        {"HTTP://update.example/a/b:c", "update.example", 80, "/a/b:c", "b"},
        {"http://update.example", "update.example", 80, "/", ""},
        {"update.example/x.zip", "update.example", 80, "/x.zip", "x.zip"},
    };
    for (const Case& c : cases) {
        const auto location = parseHttpLocation(c.url);
        ASSERT_TRUE(location) << c.url;
        EXPECT_EQ(location->host, c.host) << c.url;
        EXPECT_EQ(location->port, c.port) << c.url;
        EXPECT_EQ(location->path, c.path) << c.url;
        EXPECT_EQ(location->urlFileName, c.fileName) << c.url;
    }
    for (const char* bad : {"http:///file", "http://host:0/file", "http://host:99999/file", "http://host:8x/file"})
        EXPECT_FALSE(parseHttpLocation(bad)) << bad;
}

TEST(HttpRequest, DirectRequestNamesThePathInOrder)
{
    const auto location = parseHttpLocation("http://update.example/tools/setup.exe");
    EXPECT_EQ(requestText({*location, false, std::nullopt}),
              "GET /tools/setup.exe HTTP/1.0\r\n"
              "Accept: *.*, */*\r\n"
              "User-Agent: Quillon Software Downloader\r\n"
              "Referer: update.example\r\n"
              "Host: update.example\r\n"
              "\r\n");
}

TEST(HttpRequest, ResumeAddsTheRangeLineAfterAccept)
{
    const auto location = parseHttpLocation("http://update.example/setup.exe");
    EXPECT_EQ(requestText({*location, false, 8976}),
              "GET /setup.exe HTTP/1.0\r\n"
              "Accept: *.*, */*\r\n"
              "Range: bytes=8976-\r\n"
              "User-Agent: Quillon Software Downloader\r\n"
              "Referer: update.example\r\n"
              "Host: update.example\r\n"
              "\r\n");
}

TEST(HttpRequest, ProxyRequestNamesTheAbsoluteLocationAndTheOriginHost)
{
    const auto location = parseHttpLocation("http://update.example:8080/setup.exe");
    EXPECT_EQ(requestText({*location, true, std::nullopt}),
              "GET http://update.example:8080/setup.exe HTTP/1.0\r\n"
              "Accept: *.*, */*\r\n"
              "User-Agent: Quillon Software Downloader\r\n"
              "Referer: update.example:8080\r\n"
              "Host: update.example:8080\r\n"
              "\r\n");
}

}  // namespace
}  // namespace nvlive
