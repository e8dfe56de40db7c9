// The response header as the downloader reads it: statuses with exactly
// three digits, lengths and ranges that are plain numbers in range, the
// encodings it does not undo, and a size cap.

#include "nvlive/http_response.h"

#include <gtest/gtest.h>

#include <string>

namespace nvlive {
namespace {

TEST(ResponseHeader, ReadsStatusLengthRangeAndEncodings)
{
    const auto parsed = parseResponseHeader("HTTP/1.1 206 Partial Content\r\n"
                                            "content-LENGTH:  1024 \r\n"
                                            "Content-Range: bytes 8976-9999/10000\r\n"
                                            "Content-Encoding: GZIP\r\n"
                                            "Transfer-Encoding: identity\r\n"
                                            "Server: x");
    ASSERT_TRUE(std::holds_alternative<ResponseHeader>(parsed));
    const auto& header = std::get<ResponseHeader>(parsed);
    EXPECT_EQ(header.status, 206);
    EXPECT_EQ(header.contentLength, 1024);
    ASSERT_TRUE(header.contentRange);
    EXPECT_EQ(header.contentRange->first, 8976);
    EXPECT_EQ(header.contentRange->last, 9999);
    EXPECT_EQ(header.contentRange->total, 10000);
    EXPECT_EQ(header.contentEncoding, "gzip");
    EXPECT_EQ(header.transferEncoding, "");
}

TEST(ResponseHeader, StatusLineOnlyAndUnknownTotal)
{
    const auto bare = parseResponseHeader("HTTP/1.0 200");
    ASSERT_TRUE(std::holds_alternative<ResponseHeader>(bare));
    EXPECT_EQ(std::get<ResponseHeader>(bare).status, 200);
    EXPECT_FALSE(std::get<ResponseHeader>(bare).contentLength);

    const auto star = parseResponseHeader("HTTP/1.1 206 P\r\nContent-Range: bytes 5-9/*");
    ASSERT_TRUE(std::holds_alternative<ResponseHeader>(star));
    EXPECT_FALSE(std::get<ResponseHeader>(star).contentRange->total);
}

TEST(ResponseHeader, MalformedHeadersFail)
{
    struct Case {
        std::string header;
        HeaderFailure failure;
    };
    const Case cases[] = {
        {"HTTP/1.1 2001 OK", HeaderFailure::BadStatusLine},
        {"HTTP/1.1 20 OK", HeaderFailure::BadStatusLine},
        {"HTTP/1.1 2O0 OK", HeaderFailure::BadStatusLine},
        {"HTTP/1.1  200 OK", HeaderFailure::BadStatusLine},
        {"HTTP/ 200 OK", HeaderFailure::BadStatusLine},
        {"ICY 200 OK", HeaderFailure::BadStatusLine},
        {"", HeaderFailure::BadStatusLine},
        {"HTTP/1.1 200 OK\r\nno colon here", HeaderFailure::BadLine},
        {"HTTP/1.1 200 OK\r\n: empty name", HeaderFailure::BadLine},
        {"HTTP/1.1 200 OK\r\nContent Length: 5", HeaderFailure::BadLine},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999", HeaderFailure::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5", HeaderFailure::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: +5", HeaderFailure::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5x", HeaderFailure::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0x10", HeaderFailure::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length:", HeaderFailure::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5, 5", HeaderFailure::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6", HeaderFailure::BadContentLength},
        {"HTTP/1.1 206 P\r\nContent-Range: bytes 9-5/10", HeaderFailure::BadContentRange},
        {"HTTP/1.1 206 P\r\nContent-Range: bytes 0-9/10\r\nContent-Range: bytes 0-9/10",
         HeaderFailure::BadContentRange},
        {"HTTP/1.1 206 P\r\nContent-Range: bytes 0-10/10", HeaderFailure::BadContentRange},
        {"HTTP/1.1 206 P\r\nContent-Range: bytes -1-10/20", HeaderFailure::BadContentRange},
        {"HTTP/1.1 206 P\r\nContent-Range: bytes 0-99999999999999999999/*", HeaderFailure::BadContentRange},
        {"HTTP/1.1 206 P\r\nContent-Range: 0-9/10", HeaderFailure::BadContentRange},
        {"HTTP/1.1 206 P\r\nContent-Range: bytes */10", HeaderFailure::BadContentRange},
        {"HTTP/1.1 200 OK\r\nX-Pad: " + std::string(kMaxResponseHeaderBytes, 'a'), HeaderFailure::TooLarge},
    };
    for (const Case& c : cases) {
        const auto parsed = parseResponseHeader(c.header);
        ASSERT_TRUE(std::holds_alternative<HeaderFailure>(parsed)) << c.header.substr(0, 80);
        EXPECT_EQ(std::get<HeaderFailure>(parsed), c.failure) << c.header.substr(0, 80);
        EXPECT_FALSE(headerFailureText(c.failure).empty());
    }
}

}  // namespace
}  // namespace nvlive
