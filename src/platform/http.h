#pragma once
// HTTP GET requests to the vendor web server.
//
// Callers build addresses from raw text (file paths with spaces, "<", "|",
// "\" and bytes of the ANSI code page). Characters that a URL may not hold
// are sent percent-encoded, so the server decodes exactly the bytes the
// caller put into the address; so is every "?" after the one that starts
// the query. "%" is left as it is (an address may already carry escapes),
// and so is every other character that a URL may hold.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct HttpResponse {
    // False when no reply came: no connection, a time-out, a bad address,
    // or a reply larger than the caller takes.
    bool answered = false;
    int status = 0;
    std::string body;
};

// How much of a reply a caller takes. A header over kMaxHeaderBytes or a
// body over bodyLimit ends the request unanswered, so that a server cannot
// grow the caller's memory without end; a bodyLimit of 0 asks for the
// status only, and the body is not read at all. Redirects are followed
// only on the same scheme, host and port, at most five times.
inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
inline constexpr std::size_t kDefaultBodyLimit = 1024 * 1024;

// A synchronous GET; the time-out covers the whole exchange.
HttpResponse httpGet(std::string_view url, std::chrono::milliseconds timeout,
                     std::size_t bodyLimit = kDefaultBodyLimit);

// A GET that moves on while its caller polls it, so that window events can
// run during a download. The body is kept until the caller reads it.
class HttpRequest {
public:
    HttpRequest(std::string_view url, std::chrono::milliseconds timeout, std::size_t bodyLimit = kDefaultBodyLimit);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Moves the transfer on, waiting at most a few milliseconds for the
    // network; true until the transfer has ended.
    bool stillExecuting();

    // What has been received so far.
    bool answered() const;
    int status() const;
    // The value of a response header (name without regard to case); "" when absent.
    std::string header(std::string_view name) const;
    // The next bytes of the body, at most maximum; "" when none are waiting.
    std::string getChunk(std::size_t maximum);

private:
    struct Transfer;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace platform
