#pragma once
// A real nginx for one test: static files from a private folder on
// 127.0.0.1 and a free port, with byte ranges, and an access log that
// records each request line, its Host and Range headers.
//
// Locations besides the files themselves: "/norange/..." serves without
// byte ranges (a server that ignores them), "/slow/..." at 512 KB/s,
// "/status/500" answers 500.

#include "support/server_process.h"
#include "support/temp_folder.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class NginxServer {
public:
    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    static bool available();
    bool running() const { return process_ && process_->running(); }
    int port() const { return port_; }
    // "http://127.0.0.1:port" + path.
    std::string url(std::string_view path) const;
    // Writes a file under the served folder (path relative, "/"-separated).
    std::filesystem::path serve(std::string_view path, std::string_view content) const;
    // One line per request: request line | Host | Range.
    std::vector<std::string> accessLog() const;

private:
    TempFolder folder_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace testing_support
