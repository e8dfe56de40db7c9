// Transfers one after another on one downloader, as the download loop runs
// them: HTTP from a real nginx (directly or through a real tinyproxy), FTP
// from a real FTP server, resumed, failed and empty locations. Each row is
// a sequence, and every transfer in it must end exactly as it would alone:
// same outcome, same request, same bytes. The status and progress timers
// tick throughout, as the download page's do.

#include "nvlive/downloader.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"

#include "support/file_contents.h"
#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/qt_event_loop.h"
#include "support/random_bytes.h"
#include "support/recording_download_view.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/tinyproxy_server.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace nvlive {
namespace {

using testing_support::contentOf;

enum class Source { Http, Ftp, Empty };

struct Transfer {
    Source source;
    std::string path;                  // served path; for nginx also the log's key
    std::optional<std::string> local;  // the target before the transfer, resumed
    TransferOutcome outcome;
    std::optional<std::string> bytes;  // the target afterwards; nullopt: no file
    std::string range;                 // the Range nginx logs for it ("-": none; empty: not checked)
};

struct Sequence {
    std::string name;
    bool viaProxy;
    std::vector<Transfer> transfers;
};

const std::string kHttpFile = testing_support::randomBytes(300'000, 31);
const std::string kFtpFile = testing_support::randomBytes(30'000'000, 32);

std::vector<Sequence> sequences()
{
    const Transfer ftp{Source::Ftp, "/pub/big.bin", std::nullopt, TransferOutcome::Completed, kFtpFile, ""};
    const auto http = [](std::string path) {
        return Transfer{Source::Http, std::move(path), std::nullopt, TransferOutcome::Completed, kHttpFile, "-"};
    };
    const Transfer resumed{Source::Http, "/resumed.bin", kHttpFile.substr(0, 100'000), TransferOutcome::Completed,
                           kHttpFile,    "bytes=98976-"};
    const Transfer refused{Source::Http,
                           "/norange/refused.bin",
                           kHttpFile.substr(0, 100'000),
                           TransferOutcome::Failed,
                           kHttpFile.substr(0, 100'000),
                           ""};
    const Transfer missing{Source::Http, "/missing.bin", std::nullopt, TransferOutcome::Failed, std::nullopt, "-"};
    const Transfer empty{Source::Empty, "", std::nullopt, TransferOutcome::Failed, std::nullopt, ""};
    return {
        {"HTTP then FTP", false, {http("/first.bin"), ftp}},
        {"FTP then HTTP", false, {ftp, http("/after-ftp.bin")}},
        {"resumed then new", false, {resumed, http("/new.bin")}},
        {"refused resume then new", false, {refused, http("/new-after-refused.bin")}},
        {"failed then new", false, {missing, http("/new-after-missing.bin")}},
        {"HTTP then an empty location", false, {http("/before-empty.bin"), empty}},
        {"proxied HTTP then an empty location", true, {http("/proxied.bin"), empty, http("/proxied-after.bin")}},
    };
}

// The log lines of requests for one path (paths are not reused).
std::vector<std::string> requestsOf(const testing_support::NginxServer& nginx, const std::string& path)
{
    std::vector<std::string> lines;
    for (const std::string& line : nginx.accessLog())
        if (line.find(path + " HTTP/") != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(TransferSequenceTest, EachTransferEndsAsItWouldAlone)
{
    if (!testing_support::NginxServer::available() || !testing_support::FtpServer::available()
        || !testing_support::TinyproxyServer::available())
        GTEST_SKIP() << "nginx, tinyproxy or pyftpdlib is not installed (scripts/install-deps)";
    testing_support::ensureCoreApplication();
    testing_support::TempRegistry registry;
    testing_support::NginxServer nginx;
    testing_support::FtpServer ftp;
    testing_support::TinyproxyServer proxy;
    ASSERT_TRUE(nginx.running() && ftp.running() && proxy.running());
    ftp.serve("pub/big.bin", kFtpFile);
    const auto save = [](std::string_view name, std::string_view value) {
        ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, name, value));
    };
    save("Proxy IP", "127.0.0.1");
    save("Proxy Port", std::to_string(proxy.port()));

    for (const Sequence& sequence : sequences()) {
        SCOPED_TRACE(sequence.name);
        save("Proxy Use", sequence.viaProxy ? "1" : "0");
        testing_support::TempFolder folder;
        testing_support::RecordingDownloadView view;
        Downloader downloader(view);
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            downloader.showTransferProgress();
            downloader.showTransferStatus();
        });
        ticks.start(20);

        for (std::size_t i = 0; i < sequence.transfers.size(); ++i) {
            const Transfer& transfer = sequence.transfers[i];
            SCOPED_TRACE("transfer " + std::to_string(i + 1));
            const auto target = folder.path() / ("target" + std::to_string(i));
            // A transfer that keeps or gets bytes has its file on the server.
            if (transfer.source == Source::Http && (transfer.bytes || transfer.local))
                nginx.serve(transfer.path.substr(1), kHttpFile);
            view.existAnswer = transfer.local ? ExistChoice::Resume : ExistChoice::Overwrite;
            if (transfer.local)
                folder.write(target.filename().string(), *transfer.local);

            std::string url;
            if (transfer.source == Source::Http)
                url = nginx.url(transfer.path);
            else if (transfer.source == Source::Ftp)
                url = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + transfer.path;
            // The end is reported only once the file is whole.
            std::optional<std::uintmax_t> sizeAtEnd;
            view.onEnded = [&](TransferOutcome) {
                std::error_code error;
                sizeAtEnd = std::filesystem::file_size(target, error);
            };
            downloader.start(url, target.string(), static_cast<double>(kHttpFile.size()));
            if (!testing_support::runEventsUntil([&] { return view.outcomes.size() > i; })) {
                ADD_FAILURE() << "the transfer never ended";
                break;
            }
            EXPECT_EQ(view.outcomes.size(), i + 1);
            EXPECT_EQ(view.outcomes[i], transfer.outcome);
            EXPECT_EQ(std::filesystem::exists(target), transfer.bytes.has_value());
            if (transfer.outcome == TransferOutcome::Completed) {
                EXPECT_EQ(sizeAtEnd, transfer.bytes->size());
            }
            if (transfer.bytes && std::filesystem::exists(target)) {
                EXPECT_TRUE(contentOf(target) == *transfer.bytes) << "size " << std::filesystem::file_size(target);
            }
            if (transfer.source == Source::Http) {
                // nginx writes its log line once the answer is sent.
                EXPECT_TRUE(testing_support::runEventsUntil([&] { return !requestsOf(nginx, transfer.path).empty(); },
                                                            std::chrono::seconds(5)));
                const auto requests = requestsOf(nginx, transfer.path);
                if (!transfer.range.empty() && requests.size() == 1) {
                    EXPECT_TRUE(requests[0].ends_with("|" + transfer.range)) << requests[0];
                }
            }
        }
        // Whatever ticks come after the last transfer report nothing more,
        // and no location was asked for twice.
        testing_support::runEventsUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(view.outcomes.size(), sequence.transfers.size());
        for (const Transfer& transfer : sequence.transfers) {
            if (transfer.source == Source::Http) {
                EXPECT_EQ(requestsOf(nginx, transfer.path).size(), 1u) << transfer.path;
            }
        }
    }
}

}  // namespace
}  // namespace nvlive
