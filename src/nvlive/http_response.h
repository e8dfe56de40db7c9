#pragma once
// The response header of the downloader's HTTP/1.0 transfers, read from the
// bytes a server sent before the empty line: the status, the body's length,
// the part of the file a partial answer carries, and the encodings the
// downloader does not undo. Every number is checked; anything malformed is
// a failure, never a guess.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nvlive {

// A header that has not ended within this many bytes is not read further.
inline constexpr std::size_t kMaxResponseHeaderBytes = 64 * 1024;

// "Content-Range: bytes first-last/total"; total is unknown for "*".
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total;
};

struct ResponseHeader {
    int status = 0;  // the three digits of the status line
    std::optional<std::int64_t> contentLength;
    std::optional<ContentRange> contentRange;
    // Lower-cased; empty when the header names none (or "identity").
    std::string transferEncoding;
    std::string contentEncoding;
};

enum class HeaderFailure {
    TooLarge,          // over kMaxResponseHeaderBytes
    BadStatusLine,     // not "HTTP/x.y NNN" with exactly three digits
    BadLine,           // a header line without a name and a colon
    BadContentLength,  // not a decimal number in range, or two that differ
    BadContentRange,   // not "bytes first-last/total" with first <= last < total
};

// header: the bytes before the empty line (CR LF separated lines).
[[nodiscard]] std::variant<ResponseHeader, HeaderFailure> parseResponseHeader(std::string_view header);

// The message shown when a transfer fails on such a header.
std::string headerFailureText(HeaderFailure failure);

}  // namespace nvlive
