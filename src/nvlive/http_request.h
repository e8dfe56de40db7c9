#pragma once
// Locations of the downloader and the one request it sends.
//
// The request is HTTP/1.0 with a fixed set of lines. Sent straight to the
// origin it names the path; sent to a proxy it names the absolute location,
// as an HTTP/1.0 proxy expects. "Host:" and "Referer:" always carry the
// origin host (with its port when that is not 80).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nvlive {

struct HttpLocation {
    std::string host;  // without the port
    std::uint16_t port = 80;
    std::string path;         // from the first "/" after the host; "/" when none
    std::string urlFileName;  // the last path segment, cut before its first ":"
};

// "http://host[:port]/path" (the scheme is optional); nullopt without a
// host or with a port that is not a number from 1 to 65535.
std::optional<HttpLocation> parseHttpLocation(std::string_view url);

// "host" or "host:port".
std::string hostHeader(const HttpLocation& location);

struct HttpRequest {
    HttpLocation location;
    bool viaProxy = false;
    std::optional<long long> resumeFrom;  // the "Range: bytes=N-" line
};

std::string requestText(const HttpRequest& request);

}  // namespace nvlive
