/*
 * Builds the HTTP/1.0 GET request text for a download. parseHttpLocation splits a URL into host,
 * port, path and file name. hostHeader and requestText then render that location, with an absolute
 * target when the request goes through a proxy and a Range header when resuming.
 */
#include "nvlive/http_request.h"

#include <charconv>

namespace nvlive {

std::optional<HttpLocation> parseHttpLocation(std::string_view url)
{
    // Any scheme before "://" is dropped and none is required; a URL without a path requests "/".
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    HttpLocation location;
    const auto slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    location.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    if (const auto lastSlash = url.rfind('/'); lastSlash != std::string_view::npos) {
        std::string_view name = url.substr(lastSlash + 1);
        location.urlFileName = std::string(name.substr(0, name.find(':')));
    }
    // Only the authority is searched for a port, which must be all digits from 1 to 65535 or the
    // whole URL is rejected; without one, port keeps HttpLocation's default.
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view portText = authority.substr(colon + 1);
        unsigned port = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (error != std::errc{} || end != portText.data() + portText.size() || port == 0 || port > 65535)
            return std::nullopt;
        location.port = static_cast<std::uint16_t>(port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        return std::nullopt;
    location.host = std::string(authority);
    return location;
}

std::string hostHeader(const HttpLocation& location)
{
    // Port 80 is left out: host "h" with port 8080 gives "h:8080", with port 80 just "h".
    return location.port == 80 ? location.host : location.host + ":" + std::to_string(location.port);
}

std::string requestText(const HttpRequest& request)
{
    const std::string host = hostHeader(request.location);
    const std::string target = request.viaProxy ? "http://" + host + request.location.path : request.location.path;
    std::string text = "GET " + target + " HTTP/1.0\r\n";
    text += "Accept: *.*, */*\r\n";
    // The open range "bytes=N-" asks for everything from byte offset N to the end.
    if (request.resumeFrom)
        text += "Range: bytes=" + std::to_string(*request.resumeFrom) + "-\r\n";
    text += "User-Agent: Quillon Software Downloader\r\n";
    text += "Referer: " + host + "\r\n";
    text += "Host: " + host + "\r\n";
    text += "\r\n";
    return text;
}

}  // namespace nvlive
