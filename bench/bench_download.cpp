// Download speed of the LiveUpdate downloader against curl: a 200 MB file
// from a private nginx over loopback, once directly and once through a
// private tinyproxy, and from a private FTP server (passive mode, the
// default), each timed against curl fetching the same file from the same
// server in the same run.
//
// Prints (best of three runs each):
//   direct_seconds S curl_direct_seconds C
//   proxy_seconds S curl_proxy_seconds C
//   ftp_seconds S curl_ftp_seconds C
//   direct_ratio_vs_curl R1   (curl's time over ours; 1 = as fast as curl)
//   proxy_ratio_vs_curl R2
//   ftp_ratio_vs_curl R3

#include "nvlive/downloader.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"

#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/qt_event_loop.h"
#include "support/random_bytes.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/tinyproxy_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Exactly 200 MiB: main builds it from 200 blocks of 1 MiB, and timeOurs fails any run whose file
// is not this size to the byte.
constexpr std::size_t kFileSize = 200u * 1024 * 1024;
// Each timing function keeps only the fastest of this many runs.
constexpr int kRuns = 3;

// Shows nothing; remembers how the transfer ended.
class QuietView : public nvlive::DownloadView {
public:
    // Answering Overwrite means a file already at the target never holds the transfer waiting for
    // a choice.
    nvlive::ExistChoice askFileExists() override { return nvlive::ExistChoice::Overwrite; }
    bool showMessage(const nvlive::TransferMessage& message) override
    {
        std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
        return false;
    }
    void setHeaderText(const std::string&) override {}
    void appendHeaderText(const std::string&) override {}
    void setLabel(nvlive::DownloadLabel, const std::string&) override {}
    void setButtonEnabled(nvlive::DownloadButton, bool) override {}
    void setPauseCaption(const std::string&) override {}
    void setTimeLeftTimerEnabled(bool) override {}
    void showStatus(const std::string&) override {}
    void showProgressBar() override {}
    void drawProgress(int) override {}
    // This is the only place outcome is set; timeOurs stops pumping events once it holds a value.
    void transferEnded(nvlive::TransferOutcome result) override { outcome = result; }

    std::optional<nvlive::TransferOutcome> outcome;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timeOurs(const std::string& url, const fs::path& target)
{
    // Starting at 1e9 lets std::min take the first run's time.
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        // Removing the target makes every run write the whole file afresh, so the size check below
        // reflects this run only.
        fs::remove(target);
        QuietView view;
        // A new view and downloader per run means no outcome carries over from the previous run.
        nvlive::Downloader downloader(view);
        const auto start = std::chrono::steady_clock::now();
        downloader.start(url, target.string(), static_cast<double>(kFileSize));
        // If five minutes pass first, outcome stays empty; an empty optional compares unequal to
        // Completed, so the check below exits.
        testing_support::runEventsUntil([&] { return view.outcome.has_value(); }, std::chrono::minutes(5));
        const double seconds = secondsSince(start);
        // A failed or short download ends the program instead of printing a time.
        if (view.outcome != nvlive::TransferOutcome::Completed || fs::file_size(target) != kFileSize) {
            std::fprintf(stderr, "download of %s failed\n", url.c_str());
            std::exit(1);
        }
        best = std::min(best, seconds);
    }
    return best;
}

double timeCurl(const std::string& url, const fs::path& target, const std::string& proxy)
{
    double best = 1e9;
    // Only HTTP URLs get --http1.0; an FTP URL gets no protocol flag.
    const std::string protocol = url.starts_with("ftp://") ? std::string() : "--http1.0 ";
    const std::string command = "curl -s -f " + protocol + (proxy.empty() ? std::string() : "-x " + proxy + " ")
        + "-o '" + target.string() + "' '" + url + "'";
    for (int run = 0; run < kRuns; ++run) {
        fs::remove(target);
        const auto start = std::chrono::steady_clock::now();
        // The time includes starting the shell and curl, on top of the transfer.
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "curl failed: %s\n", command.c_str());
            std::exit(1);
        }
        best = std::min(best, secondsSince(start));
    }
    return best;
}

void saveSetting(std::string_view name, const std::string& value)
{
    // Exiting on failure keeps the proxy runs from quietly measuring a direct download.
    if (!nvlive::RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, nvlive::kSettingsKey, name, value))
        std::exit(1);
}

}  // namespace

int main()
{
    testing_support::ensureCoreApplication();
    testing_support::TempRegistry registry;
    testing_support::TempFolder folder;
    testing_support::NginxServer nginx;
    testing_support::TinyproxyServer proxy;
    // FtpServer::available is checked before an FtpServer is built, so a missing prerequisite gets
    // the install hint rather than a failed start.
    if (!nginx.running() || !proxy.running() || !testing_support::FtpServer::available()) {
        std::fprintf(stderr, "nginx, tinyproxy and python3-pyftpdlib are needed (scripts/install-deps)\n");
        return 1;
    }
    testing_support::FtpServer ftp;
    if (!ftp.running()) {
        std::fprintf(stderr, "the FTP server did not start\n");
        return 1;
    }
    {
        // Seed 7 fixes the block, so nginx and FTP serve identical bytes; content is destroyed at
        // the end of this scope, before any timing.
        const std::string block = testing_support::randomBytes(1024 * 1024, 7);
        std::string content;
        content.reserve(kFileSize);
        while (content.size() < kFileSize)
            content += block;
        nginx.serve("big.bin", content);
        ftp.serve("big.bin", content);
    }
    const std::string url = nginx.url("/big.bin");
    // The FTP URL is built from the server's port on loopback.
    const std::string ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/big.bin";
    const fs::path target = folder.path() / "big.bin";

    // Direct HTTP and FTP are timed before the proxy settings are saved, because those settings
    // stay in the registry for every Downloader created afterwards.
    const double direct = timeOurs(url, target);
    const double curlDirect = timeCurl(url, target, {});
    // FTP never goes through the HTTP proxy; it is timed before one is set all the same.
    const double overFtp = timeOurs(ftpUrl, target);
    const double curlFtp = timeCurl(ftpUrl, target, {});
    // These three values turn the proxy on for the two runs that follow.
    saveSetting("Proxy Use", "1");
    saveSetting("Proxy IP", "127.0.0.1");
    saveSetting("Proxy Port", std::to_string(proxy.port()));
    const double proxied = timeOurs(url, target);
    const double curlProxied = timeCurl(url, target, "http://127.0.0.1:" + std::to_string(proxy.port()));

    std::printf("direct_seconds %.3f curl_direct_seconds %.3f\n", direct, curlDirect);
    std::printf("proxy_seconds %.3f curl_proxy_seconds %.3f\n", proxied, curlProxied);
    std::printf("ftp_seconds %.3f curl_ftp_seconds %.3f\n", overFtp, curlFtp);
    // Each ratio is curl's time over ours: curl at 2.0 s and ours at 2.5 s print 0.80, so below 1
    // means slower than curl.
    std::printf("direct_ratio_vs_curl %.2f\n", curlDirect / direct);
    std::printf("proxy_ratio_vs_curl %.2f\n", curlProxied / proxied);
    std::printf("ftp_ratio_vs_curl %.2f\n", curlFtp / overFtp);
    return 0;
}
