#pragma once
// An "ftp://" location split for the FTP client: the login (anonymous
// unless the authority holds "user:password@"), the host and port, the
// directory and the file name. The port may follow the host the standard
// way ("ftp://host:2121/dir/file") or end the location
// ("ftp://host/dir/file:2121").

#include <optional>
#include <string>
#include <string_view>

namespace nvlive {

inline constexpr std::string_view kAnonymousPassword = "liveupdate@norvane.invalid";

struct FtpLocation {
    std::string user = "anonymous";
    std::string password{kAnonymousPassword};
    std::string host;
    std::string port = "21";
    std::string directory;  // "/" for a file at the root
    std::string fileName;
};

std::optional<FtpLocation> parseFtpLocation(std::string_view url);

}  // namespace nvlive
