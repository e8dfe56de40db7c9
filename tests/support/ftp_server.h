#pragma once
// A real FTP server (pyftpdlib from Debian) for one test, on 127.0.0.1 and
// a port the system chose, serving a private folder: anonymous may list
// and read, the user "tester" (password "secret") may do everything.
// Passive and active data connections both work; REST is honoured unless
// the server is started to refuse it.

#include "support/server_process.h"
#include "support/temp_folder.h"

#include <memory>
#include <string>
#include <string_view>

namespace testing_support {

class FtpServer {
public:
    enum class Rest { Honoured, Refused };
    explicit FtpServer(Rest rest = Rest::Honoured);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    static bool available();
    static constexpr std::string_view kUser = "tester";
    static constexpr std::string_view kPassword = "secret";

    bool running() const { return port_ > 0 && process_ && process_->running(); }
    int port() const { return port_; }
    std::filesystem::path root() const { return folder_.path() / "root"; }
    std::filesystem::path serve(std::string_view path, std::string_view content) const;

private:
    TempFolder folder_;
    int port_ = 0;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace testing_support
