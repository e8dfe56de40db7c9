#pragma once
// A real tinyproxy for one test: an HTTP proxy on 127.0.0.1 and a free
// port, with its configuration, log and pid file in a private folder.

#include "support/server_process.h"
#include "support/temp_folder.h"

#include <memory>

namespace testing_support {

class TinyproxyServer {
public:
    TinyproxyServer();
    ~TinyproxyServer();
    TinyproxyServer(const TinyproxyServer&) = delete;
    TinyproxyServer& operator=(const TinyproxyServer&) = delete;

    static bool available();
    bool running() const { return process_ && process_->running(); }
    int port() const { return port_; }

private:
    TempFolder folder_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace testing_support
