#include "support/tinyproxy_server.h"

#include <fstream>

namespace testing_support {

namespace {

constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";

}  // namespace

bool TinyproxyServer::available()
{
    return programAvailable(kTinyproxy);
}

TinyproxyServer::TinyproxyServer()
{
    const auto root = folder_.path();
    port_ = freeLoopbackPort();
    // No User or Group: the proxy stays the user that started it (root in
    // CI), and its files live in the private folder.
    std::ofstream(root / "tinyproxy.conf") << "Port " << port_ << "\n"
                                           << "Listen 127.0.0.1\n"
                                              "Timeout 60\n"
                                              "MaxClients 16\n"
                                              "Allow 127.0.0.1\n"
                                              "LogLevel Info\n"
                                              "LogFile \""
                                           << (root / "tinyproxy.log").string() << "\"\n"
                                           << "PidFile \"" << (root / "tinyproxy.pid").string() << "\"\n";
    process_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{kTinyproxy, "-d", "-c", (root / "tinyproxy.conf").string()}, root / "output.log");
    if (!waitForLoopbackPort(port_))
        process_->stop();
}

TinyproxyServer::~TinyproxyServer() = default;

}  // namespace testing_support
