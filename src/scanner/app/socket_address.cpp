/*
 * Fills a Unix socket address for a path. When the path is too long for sun_path, the address goes
 * through a descriptor of the folder, which the object holds; when neither fits, failure() is set
 * instead.
 */
#include "scanner/app/socket_address.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace instance {

SocketAddress::SocketAddress(const std::string& path)
{
    address_.sun_family = AF_UNIX;
    std::string reachable = path;
    // The length must leave room for the terminating null, so a path of exactly sizeof(sun_path)
    // bytes already takes the long way.
    if (path.size() >= sizeof(address_.sun_path)) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            failure_ = "it is too long and names no folder";
            return;
        }
        // The folder itself must be no link, as it was when it was checked.
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd_ < 0) {
            failure_ = std::string("its folder cannot be opened: ") + std::strerror(errno);
            return;
        }
        reachable = "/proc/self/fd/" + std::to_string(folderFd_) + path.substr(slash);
        if (reachable.size() >= sizeof(address_.sun_path)) {
            failure_ = "its name is too long";
            return;
        }
    }
    std::memcpy(address_.sun_path, reachable.c_str(), reachable.size() + 1);
}

SocketAddress::~SocketAddress()
{
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

}  // namespace instance
