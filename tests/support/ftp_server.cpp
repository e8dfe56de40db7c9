/*
 * Runs the Python FTP server script as a child process that serves the temporary folder's "root"
 * subfolder. The script writes the port it chose to a file, and the constructor polls for that
 * file. It then checks the port with waitForLoopbackPort. available() probes once for the
 * interpreter and pyftpdlib, and serve() places files under root() for the server to offer.
 */
#include "support/ftp_server.h"

#include "support/file_contents.h"

#include <thread>

namespace testing_support {

namespace {

// The Debian interpreter, which has the Debian pyftpdlib package.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

bool FtpServer::available()
{
    // Asked once per test program: an interpreter start costs more than a test.
    static const bool found =
        programAvailable(kPython) && std::system("/usr/bin/python3 -c 'import pyftpdlib' >/dev/null 2>&1") == 0;
    return found;
}

FtpServer::FtpServer(Rest rest)
{
    std::filesystem::create_directories(root());
    const auto portFile = folder_.path() / "port";
    std::vector<std::string> argv{kPython,           NORVANE_FTP_SERVER_SCRIPT, root().string(),
                                  portFile.string(), std::string(kUser),        std::string(kPassword)};
    if (rest == Rest::Refused)
        argv.emplace_back("--refuse-rest");
    process_ = std::make_unique<ServerProcess>(argv, folder_.path() / "output.log");
    // Polls up to 500 times at 20 ms apart, about 10 seconds, and stops early once the child has
    // exited. The loop does not sleep after a read, so a port file that reads as 0 is read again
    // at once.
    for (int i = 0; i < 500 && port_ == 0 && process_->running(); ++i) {
        if (std::filesystem::exists(portFile))
            port_ = std::stoi(contentOf(portFile));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // If no port was reported, or the port fails the loopback check, the child is stopped, so
    // running() reports false.
    if (port_ == 0 || !waitForLoopbackPort(port_))
        process_->stop();
}

FtpServer::~FtpServer() = default;

std::filesystem::path FtpServer::serve(std::string_view path, std::string_view content) const
{
    // The path is relative to root(): "pub/a.txt" lands in root/pub/a.txt.
    return folder_.write("root/" + std::string(path), content);
}

}  // namespace testing_support
