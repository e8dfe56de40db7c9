/*
 * Writes an nginx configuration into a private temporary folder and starts nginx on a loopback
 * port picked beforehand, serving the "www" subfolder. The pid file, logs and temporary paths all
 * point into that folder. The access log uses a custom format that joins request line, Host and
 * Range with "|", and accessLog() returns its lines for tests to inspect. The constructor stops
 * the process when the port never accepts connections, so running() tells a test whether it has a
 * server.
 */
#include "support/nginx_server.h"

#include "support/file_contents.h"

#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

}  // namespace

bool NginxServer::available()
{
    return programAvailable(kNginx);
}

NginxServer::NginxServer()
{
    const auto root = folder_.path();
    std::filesystem::create_directories(root / "www");
    std::filesystem::create_directories(root / "temp");
    // nginx does not report a port, so one is chosen first and written into the listen directive.
    port_ = freeLoopbackPort();
    std::ostringstream config;
    // As root, nginx would hand the work to "nobody", who cannot read the
    // private folder: keep the current user.
    if (runningAsRoot())
        config << "user root;\n";
    // daemon off and master_process off keep nginx in the foreground as a single process, the
    // child that ServerProcess started.
    config << "daemon off;\n"
              "master_process off;\n"
              "worker_processes 1;\n"
              "pid "
           << (root / "nginx.pid").string() << ";\n"
           << "error_log " << (root / "error.log").string() << " warn;\n"
           << "events { worker_connections 64; }\n"
              "http {\n"
              "  default_type application/octet-stream;\n"
              "  sendfile on;\n"
              "  log_format lines '$request|$http_host|$http_range';\n"
              "  access_log "
           << (root / "access.log").string() << " lines;\n";
    // Points every temporary file nginx may create into the test's folder.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        config << "  " << temp << "_temp_path " << (root / "temp" / temp).string() << ";\n";
    config << "  server {\n"
              "    listen 127.0.0.1:"
           << port_ << ";\n"
           << "    root " << (root / "www").string() << ";\n"
           << "    location /norange/ { max_ranges 0; }\n"
              "    location /slow/ { limit_rate 512k; }\n"
              "    location = /status/500 { return 500; }\n"
              "  }\n"
              "}\n";
    // The configuration must be on disk before nginx starts. -p sets the prefix, -e the error log
    // used before the configuration is read, and -c the configuration file.
    std::ofstream(root / "nginx.conf") << config.str();
    process_ = std::make_unique<ServerProcess>(std::vector<std::string>{kNginx, "-p", root.string(), "-e",
                                                                        (root / "error.log").string(), "-c",
                                                                        (root / "nginx.conf").string()},
                                               root / "output.log");
    // If nothing ever listens on the port, the process is stopped and running() turns false.
    if (!waitForLoopbackPort(port_))
        process_->stop();
}

NginxServer::~NginxServer() = default;

std::string NginxServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::filesystem::path NginxServer::serve(std::string_view path, std::string_view content) const
{
    // The path is relative to the served folder: "slow/big.bin" lands in www/slow/big.bin and is
    // served at url("/slow/big.bin").
    return folder_.write("www/" + std::string(path), content);
}

std::vector<std::string> NginxServer::accessLog() const
{
    std::vector<std::string> lines;
    // An unreadable or missing log reads as empty, which yields no lines.
    std::istringstream in(contentOf(folder_.path() / "access.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace testing_support
