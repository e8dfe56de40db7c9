#pragma once
// The address of the scanner's local socket, for a path of any length.
// sun_path holds 108 bytes, less than a folder under a long home needs; a
// longer path is reached through a descriptor of its folder
// ("/proc/self/fd/N/name"), held open while the address is in use.

#include <string>

#include <sys/socket.h>
#include <sys/un.h>

namespace instance {

class SocketAddress {
public:
    explicit SocketAddress(const std::string& path);
    ~SocketAddress();
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    // Why the socket cannot be reached at path; empty when it can.
    const std::string& failure() const { return failure_; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof(address_); }

private:
    sockaddr_un address_{};
    int folderFd_ = -1;
    std::string failure_;
};

}  // namespace instance
