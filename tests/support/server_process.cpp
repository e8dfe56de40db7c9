/*
 * Starts a child with fork and execv, its stdout and stderr appended to a log and its stdin read
 * from /dev/null, and keeps the child's pid only until it is reaped. The free helpers probe
 * loopback ports with plain sockets, check that a program may be executed and check whether the
 * effective user is root.
 */
#include "support/server_process.h"

#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::filesystem::path& log)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Opened before fork so the child inherits it; O_CLOEXEC closes this descriptor at exec, while
    // the dup2 copies stay open.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_ = ::fork();
    // In the child, _exit(127) ends a failed execv without running the parent's destructors or
    // exit handlers.
    if (pid_ == 0) {
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // The parent does not write to the log; only the child's copies remain.
    if (out >= 0)
        ::close(out);
}

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    // WNOHANG returns 0 while the child still runs; its pid (reaped) or -1 (not a child) both end
    // the tracking.
    if (::waitpid(pid_, &status, WNOHANG) == 0)
        return true;
    // Reaped (or gone): the number may soon name another process, which
    // stop() must never signal.
    pid_ = -1;
    return false;
}

void ServerProcess::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // Up to 100 checks 20 ms apart, about 2 s, before SIGKILL and a blocking wait.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

int freeLoopbackPort()
{
    // Binding port 0 makes the kernel choose; getsockname reads the choice back. The socket is
    // then closed, so another process may take the port first; 0 means no port was found.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool waitForLoopbackPort(int port, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // A new socket for each attempt, since a socket whose connect failed is not reused.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(port);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool programAvailable(const std::filesystem::path& program)
{
    return ::access(program.c_str(), X_OK) == 0;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

}  // namespace testing_support
