// The locations the downloader takes and the request it sends for them.

#include "nvlive/http_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(HttpRequest, TextHasEveryLineInOrder)
{
    // A location, how it is fetched, and the whole request text.
    struct Case {
        const char* name;
        const char* url;
        bool viaProxy;
        std::optional<long long> resumeFrom;
        const char* text;
    };

    const Case cases[] = {
        {"direct: the path alone", "http://update.example/tools/setup.exe", false, std::nullopt,
         "GET /tools/setup.exe HTTP/1.0\r\n"
         "Accept: *.*, */*\r\n"
         "User-Agent: Quillon Software Downloader\r\n"
         "Referer: update.example\r\n"
         "Host: update.example\r\n"
         "\r\n"},
        {"resume: a Range line after Accept", "http://update.example/setup.exe", false, 8976,
         "GET /setup.exe HTTP/1.0\r\n"
         "Accept: *.*, */*\r\n"
         "Range: bytes=8976-\r\n"
         "User-Agent: Quillon Software Downloader\r\n"
         "Referer: update.example\r\n"
         "Host: update.example\r\n"
         "\r\n"},
        {"proxy: the whole location, the origin host", "http://update.example:8080/setup.exe", true, std::nullopt,
         "GET http://update.example:8080/setup.exe HTTP/1.0\r\n"
         "Accept: *.*, */*\r\n"
         "User-Agent: Quillon Software Downloader\r\n"
         "Referer: update.example:8080\r\n"
         "Host: update.example:8080\r\n"
         "\r\n"},
    };

    for (const Case& c : cases) {
        const auto location = parseHttpLocation(c.url);
        ASSERT_TRUE(location) << c.name;
        EXPECT_EQ(requestText({*location, c.viaProxy, c.resumeFrom}), c.text) << c.name;
    }
}

}  // namespace
}  // namespace nvlive
