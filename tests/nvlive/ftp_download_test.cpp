// The downloader's FTP path against a real FTP server: the location's
// login and port, the header log, a resume the server refuses, a server
// that cannot be reached, and one end per transfer.

#include "nvlive/downloader.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"

#include "support/file_contents.h"
#include "support/ftp_server.h"
#include "support/qt_event_loop.h"
#include "support/recording_download_view.h"
#include "support/scripted_ftp_server.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace nvlive {
namespace {

using testing_support::contentOf;
using testing_support::FtpServer;
using testing_support::ScriptedFtpServer;

class FtpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FtpServer::available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/install-deps)";
        testing_support::ensureCoreApplication();
        ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, "FTP Timeout", "10"));
    }

    testing_support::TempRegistry registry_;
    testing_support::TempFolder folder_;
    testing_support::RecordingDownloadView view_;
    Downloader downloader_{view_};
    std::filesystem::path target_ = folder_.path() / "target.bin";
};

TEST_F(FtpDownloadTest, LocationWithLoginAndPortDownloadsAndLogs)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    const std::string content(150'000, 'q');
    server.serve("pub/tools/tool.exe", content);
    // The proxy settings do not reroute FTP.
    ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy Use", "1"));
    ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, "Proxy FTP", "1"));

    for (const std::string& url :
         {"ftp://tester:secret@127.0.0.1:" + std::to_string(server.port()) + "/pub/tools/tool.exe",
          "ftp://127.0.0.1/pub/tools/tool.exe:" + std::to_string(server.port())}) {
        SCOPED_TRACE(url);
        view_.outcomes.clear();
        view_.header.clear();
        downloader_.start(url, target_.string(), 0);
        EXPECT_TRUE(downloader_.FtpMode());
        EXPECT_EQ(contentOf(target_), content);
        EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Completed});
        EXPECT_EQ(view_.status, "Download Completed");
        EXPECT_NE(view_.header.find("\r\nFTP_USER_LOGGED"), std::string::npos);
        EXPECT_NE(view_.header.find("\r\nFTP_TRANSFER_COMLETED"), std::string::npos);
        EXPECT_NE(view_.header.find("CWD /pub/tools\r\n"), std::string::npos);
        EXPECT_EQ(downloader_.ExpectedTotal(), 150'000);
        EXPECT_EQ(downloader_.WritePosition(), 150'001);
    }
}

TEST_F(FtpDownloadTest, StatusTimerShowsTheEndOnceAndStopsTheClock)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    const std::string content(3'000'000, 'c');
    server.serve("tool.exe", content);
    downloader_.start("ftp://127.0.0.1:" + std::to_string(server.port()) + "/tool.exe", target_.string(), 0);
    ASSERT_EQ(view_.outcomes, std::vector{TransferOutcome::Completed});
    ASSERT_EQ(contentOf(target_), content);

    view_.labels.clear();
    view_.buttons[DownloadButton::Pause] = true;
    downloader_.showTransferStatus();
    EXPECT_EQ(view_.labels[DownloadLabel::Speed], "0");
    EXPECT_TRUE(view_.buttons[DownloadButton::Run]);
    EXPECT_FALSE(view_.buttons[DownloadButton::Pause]);
    EXPECT_EQ(view_.status, "Download Completed");
    EXPECT_EQ(view_.progress.back(), 0);
    EXPECT_EQ(downloader_.WritePosition(), 0);
    // The step ran once: later ticks neither count the clock on nor report.
    const std::string elapsed = view_.labels[DownloadLabel::Elapsed];
    view_.labels.clear();
    downloader_.showTransferStatus();
    downloader_.showTransferStatus();
    EXPECT_TRUE(view_.labels.empty()) << view_.labels[DownloadLabel::Elapsed] << " after " << elapsed;
    EXPECT_EQ(view_.outcomes.size(), 1u);
}

TEST_F(FtpDownloadTest, RefusedRestDeletesTheFileAndStartsAgain)
{
    // The real server honours REST; this one is started to refuse it.
    FtpServer server(FtpServer::Rest::Refused);
    ASSERT_TRUE(server.running());
    const std::string content(40'000, 'z');
    server.serve("file.bin", content);
    folder_.write("target.bin", std::string(1'000, 'z'));
    view_.existAnswer = ExistChoice::Resume;

    downloader_.start("ftp://127.0.0.1:" + std::to_string(server.port()) + "/file.bin", target_.string(), 40'000);

    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].title, "No Resuming Support");
    EXPECT_EQ(view_.messages[0].text, "Server did not accept resuming.");
    EXPECT_NE(view_.header.find("REST 1000\r\n"), std::string::npos);
    EXPECT_EQ(contentOf(target_), content);
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Completed});
}

TEST_F(FtpDownloadTest, UnreachableServerAsksRetryThenEndsOnCancel)
{
    ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, "FTP Timeout", "1"));
    const int port = testing_support::freeLoopbackPort();
    view_.retryAnswers = {true, false};
    downloader_.start("ftp://127.0.0.1:" + std::to_string(port) + "/file.bin", target_.string(), 10);
    ASSERT_EQ(view_.messages.size(), 2u);
    EXPECT_EQ(view_.messages[0].buttons, TransferMessage::Buttons::RetryCancel);
    EXPECT_EQ(view_.messages[0].text, "127.0.0.1\r\nError occured while conencting to server: ");
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Failed});
}

TEST_F(FtpDownloadTest, MissingDirectoryAsksAndEndsOnCancel)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    downloader_.start("ftp://127.0.0.1:" + std::to_string(server.port()) + "/nowhere/file.bin", target_.string(), 10);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].text, "/nowhere\r\nError occured while changing server directory to: ");
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Failed});
    EXPECT_FALSE(std::filesystem::exists(target_));
}

TEST_F(FtpDownloadTest, PauseThenResumeEndsByteIdentical)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    std::string content(30'000'000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 % 251);
    server.serve("big.bin", content);
    // Pause once the first data has been written, from inside the transfer.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (downloader_.WritePosition() > 1'000'000 && !downloader_.paused()) {
            poll.stop();
            downloader_.pauseOrResume();
        }
    });
    poll.start(1);
    downloader_.start("ftp://127.0.0.1:" + std::to_string(server.port()) + "/big.bin", target_.string(), 0);
    ASSERT_TRUE(downloader_.paused());
    EXPECT_TRUE(view_.outcomes.empty());
    EXPECT_EQ(view_.status, "Download Paused");
    const auto pausedSize = std::filesystem::file_size(target_);
    EXPECT_LT(pausedSize, content.size());

    downloader_.pauseOrResume();
    EXPECT_NE(view_.header.find("REST " + std::to_string(pausedSize) + "\r\n"), std::string::npos);
    EXPECT_EQ(contentOf(target_), content);
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Completed});
}

TEST_F(FtpDownloadTest, StopEndsTheTransferAsAborted)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    server.serve("big.bin", std::string(30'000'000, 's'));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (downloader_.WritePosition() > 1'000'000) {
            poll.stop();
            downloader_.stop();
        }
    });
    poll.start(1);
    downloader_.start("ftp://127.0.0.1:" + std::to_string(server.port()) + "/big.bin", target_.string(), 0);
    EXPECT_EQ(view_.status, "Download Aborted");
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Aborted});
    EXPECT_TRUE(view_.messages.empty());
}

// A server that ends the transfer early: the download fails in the client's
// own words, never "Completed", and the bytes that came stay for a resume.
TEST(FtpDownloadLength, ShortTransferFailsAndKeepsThePartialFile)
{
    testing_support::ensureCoreApplication();
    testing_support::TempRegistry registry;
    testing_support::TempFolder folder;
    testing_support::RecordingDownloadView view;
    Downloader downloader{view};
    ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, "FTP Timeout", "10"));
    const QByteArray content(10'000, 'c');
    ScriptedFtpServer server;
    server.listing = testing_support::unixListingLine("file.bin", "10000");
    server.on("RETR", [&](const std::string&) { server.transfer(content.left(5'000)); });
    const auto target = folder.path() / "target.bin";

    downloader.start("ftp://127.0.0.1:" + server.port() + "/file.bin", target.string(), 10'000);

    EXPECT_EQ(view.outcomes, std::vector{TransferOutcome::Failed});
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].buttons, TransferMessage::Buttons::RetryCancel);
    EXPECT_EQ(view.messages[0].text,
              "The transfer ended at byte 5000 of 10000.\r\nServer returned the following error:\r\n");
    EXPECT_EQ(contentOf(target), content.left(5'000).toStdString());
}

// A negative size in the listing is no size: the total shows as unknown.
TEST(FtpDownloadLength, NegativeListedSizeLeavesTheTotalUnknown)
{
    testing_support::ensureCoreApplication();
    testing_support::TempRegistry registry;
    testing_support::TempFolder folder;
    testing_support::RecordingDownloadView view;
    Downloader downloader{view};
    ScriptedFtpServer server;
    server.file = QByteArray(7'000, 'n');
    server.listing = testing_support::unixListingLine("file.bin", "-5000");
    const auto target = folder.path() / "target.bin";

    downloader.start("ftp://127.0.0.1:" + server.port() + "/file.bin", target.string(), 0);

    EXPECT_EQ(view.outcomes, std::vector{TransferOutcome::Completed});
    EXPECT_EQ(downloader.ExpectedTotal(), 0);
    EXPECT_EQ(contentOf(target), server.file.toStdString());
}

}  // namespace
}  // namespace nvlive
