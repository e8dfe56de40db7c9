#pragma once
// A real server binary started by a test: its own process, output caught in
// a log file, stopped (SIGTERM, then SIGKILL) when the object goes. Only
// the process this object started is ever signalled.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_support {

class ServerProcess {
public:
    // argv[0] is the program's full path.
    ServerProcess(const std::vector<std::string>& argv, const std::filesystem::path& log);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool running();
    void stop();

private:
    pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port.
bool waitForLoopbackPort(int port, std::chrono::milliseconds limit = std::chrono::seconds(10));
// True when the program exists and may be run.
bool programAvailable(const std::filesystem::path& program);
// "user root;" and the like need to know.
bool runningAsRoot();

}  // namespace testing_support
