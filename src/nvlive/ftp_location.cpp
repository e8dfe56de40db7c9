/*
 * Splits an ftp URL into an FtpLocation by plain string search. The authority ends at the first
 * slash; a login before its last '@' and a ':port' after the host are taken out, and a colon in
 * the path makes the text after it the port instead. No slash after the authority, an empty host,
 * an empty port or an empty file name yields nullopt.
 */
#include "nvlive/ftp_location.h"

namespace nvlive {

std::optional<FtpLocation> parseFtpLocation(std::string_view url)
{
    constexpr std::string_view kScheme = "ftp://";
    if (url.size() < kScheme.size())
        return std::nullopt;
    url.remove_prefix(kScheme.size());
    FtpLocation location;
    const auto slash = url.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view authority = url.substr(0, slash);
    std::string_view path = url.substr(slash);

    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        const auto colon = login.find(':');
        location.user = std::string(login.substr(0, colon));
        location.password = colon == std::string_view::npos ? std::string{} : std::string(login.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        location.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    if (const auto colon = path.rfind(':'); colon != std::string_view::npos) {
        location.port = std::string(path.substr(colon + 1));
        path = path.substr(0, colon);
    }
    if (authority.empty() || location.port.empty())
        return std::nullopt;
    location.host = std::string(authority);
    const auto lastSlash = path.rfind('/');
    location.fileName = std::string(path.substr(lastSlash + 1));
    // A file at the root such as "/f.zip" gets directory "/"; "/pub/f.zip" gets "/pub".
    location.directory = lastSlash == 0 ? "/" : std::string(path.substr(0, lastSlash));
    if (location.fileName.empty())
        return std::nullopt;
    return location;
}

}  // namespace nvlive
