// The HTTP downloader against a real nginx, directly and through a real
// tinyproxy: whole files, resumes with roll-back, refused ranges, error
// statuses, pause and resume, and one end per transfer.

#include "nvlive/downloader.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"
#include "nvlive/transfer_texts.h"

#include "support/file_contents.h"
#include "support/nginx_server.h"
#include "support/qt_event_loop.h"
#include "support/random_bytes.h"
#include "support/recording_download_view.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/tinyproxy_server.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nvlive {
namespace {

using testing_support::contentOf;
using testing_support::randomBytes;

void saveSetting(std::string_view name, std::string_view value)
{
    ASSERT_TRUE(RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, kSettingsKey, name, value));
}

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::NginxServer::available())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps)";
        testing_support::ensureCoreApplication();
        nginx_ = std::make_unique<testing_support::NginxServer>();
        ASSERT_TRUE(nginx_->running());
    }

    // Runs one download to its end.
    void download(const std::string& url, double expectedSize)
    {
        const std::size_t before = view_.outcomes.size();
        downloader_.start(url, target_.string(), expectedSize);
        ASSERT_TRUE(testing_support::runEventsUntil([&] { return view_.outcomes.size() > before; }));
    }

    std::vector<std::string> requestsFor(std::string_view path) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : nginx_->accessLog())
            if (line.find(path) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    testing_support::TempRegistry registry_;
    testing_support::TempFolder folder_;
    std::unique_ptr<testing_support::NginxServer> nginx_;
    testing_support::RecordingDownloadView view_;
    Downloader downloader_{view_};
    std::filesystem::path target_ = folder_.path() / "target.bin";
};

TEST_F(DownloaderTest, DirectDownloadIsByteIdenticalAndEndsOnce)
{
    const std::string content = randomBytes(300'000, 1);
    nginx_->serve("files/tool.exe", content);
    download(nginx_->url("/files/tool.exe"), static_cast<double>(content.size()));

    EXPECT_EQ(contentOf(target_), content);
    EXPECT_EQ(downloader_.UrlFileName(), "tool.exe");
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Completed});
    EXPECT_NE(view_.header.find("200 OK"), std::string::npos);
    EXPECT_EQ(view_.header.find("\r\n\r\n"), std::string::npos);
    // The request names the path, and the origin with its port as the host.
    const auto lines = requestsFor("/files/tool.exe");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "GET /files/tool.exe HTTP/1.0|127.0.0.1:" + std::to_string(nginx_->port()) + "|-");

    // The status timer then sees the size reached: the page shows the end,
    // and the transfer is not reported a second time.
    downloader_.showTransferStatus();
    EXPECT_EQ(view_.status, "Download Completed");
    EXPECT_EQ(view_.outcomes.size(), 1u);
}

TEST_F(DownloaderTest, ProgressTimerShowsSizesAndPercent)
{
    nginx_->serve("slow/big.bin", randomBytes(4'194'304, 2));
    downloader_.start(nginx_->url("/slow/big.bin"), target_.string(), 4'194'304);
    // Held still at about a quarter of the catalogue size.
    ASSERT_TRUE(testing_support::runEventsUntil([&] { return downloader_.WritePosition() > 1'048'576; }));
    downloader_.pauseOrResume();
    const double received = downloader_.WritePosition();
    downloader_.showTransferProgress();
    EXPECT_EQ(view_.labels[DownloadLabel::Recieve], sizeText(static_cast<double>(std::filesystem::file_size(target_))));
    EXPECT_EQ(view_.labels[DownloadLabel::Size], "4.00 MB");
    EXPECT_EQ(view_.progress.back(), std::lround(received / 4'194'304 * 100));
    downloader_.stop();
}

TEST_F(DownloaderTest, ThroughTinyproxyTheOriginGetsItsPath)
{
    if (!testing_support::TinyproxyServer::available())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/install-deps)";
    testing_support::TinyproxyServer proxy;
    ASSERT_TRUE(proxy.running());
    saveSetting("Proxy Use", "1");
    saveSetting("Proxy IP", "127.0.0.1");
    saveSetting("Proxy Port", std::to_string(proxy.port()));

    const std::string content = randomBytes(200'000, 3);
    nginx_->serve("proxied/tool.exe", content);
    download(nginx_->url("/proxied/tool.exe"), static_cast<double>(content.size()));

    EXPECT_EQ(downloader_.ServerPort(), std::to_string(proxy.port()));
    EXPECT_EQ(contentOf(target_), content);
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Completed});
    const auto lines = requestsFor("/proxied/tool.exe");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("GET /proxied/tool.exe HTTP/1."));
    EXPECT_NE(lines[0].find("|127.0.0.1:" + std::to_string(nginx_->port()) + "|"), std::string::npos);
}

TEST_F(DownloaderTest, ResumeRollsBackTheDefaultAmount)
{
    const std::string content = randomBytes(20'000, 4);
    nginx_->serve("resume.bin", content);
    // The first 10,000 bytes are here, the last 1,024 of them damaged.
    std::string local = content.substr(0, 10'000);
    std::fill(local.end() - 1024, local.end(), 'x');
    folder_.write("target.bin", local);
    view_.existAnswer = ExistChoice::Resume;

    download(nginx_->url("/resume.bin"), static_cast<double>(content.size()));

    EXPECT_EQ(view_.existQuestions, 1);
    EXPECT_EQ(downloader_.ResumeOffset(), 8976);
    const auto lines = requestsFor("/resume.bin");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("|bytes=8976-"));
    EXPECT_EQ(contentOf(target_), content);
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Completed});
}

TEST_F(DownloaderTest, RollBackLargerThanTheFileAsksFromItsLength)
{
    saveSetting("Rollback Amount", "8000");
    const std::string content = randomBytes(20'000, 5);
    nginx_->serve("resume.bin", content);
    folder_.write("target.bin", content.substr(0, 6'000));
    view_.existAnswer = ExistChoice::Resume;

    download(nginx_->url("/resume.bin"), static_cast<double>(content.size()));

    const auto lines = requestsFor("/resume.bin");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("|bytes=6000-"));
    EXPECT_EQ(contentOf(target_), content);
}

TEST_F(DownloaderTest, ServerIgnoringRangesLeavesTheLocalFileUnchanged)
{
    const std::string content = randomBytes(20'000, 6);
    nginx_->serve("norange/file.bin", content);
    const std::string local = content.substr(0, 5'000);
    folder_.write("target.bin", local);
    view_.existAnswer = ExistChoice::Resume;

    download(nginx_->url("/norange/file.bin"), static_cast<double>(content.size()));

    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].title, "No Resuming Support");
    EXPECT_EQ(view_.messages[0].text, "Server did not accept resuming.");
    EXPECT_TRUE(view_.messages[0].critical);
    EXPECT_EQ(contentOf(target_), local);
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Failed});
}

TEST_F(DownloaderTest, ErrorStatusesFailWithoutTouchingTheTarget)
{
    struct Case {
        std::string path;
        std::string title;
        std::string textStart;
    };
    for (const Case& c :
         {Case{"/missing.bin", "File Not Found", "The file requested was not found on the server!\r\n\r\n"},
          Case{"/status/500", "Download Failed", "The server did not send the file:\r\nHTTP/1.1 500"}}) {
        view_.messages.clear();
        view_.outcomes.clear();
        download(nginx_->url(c.path), 1000);
        EXPECT_FALSE(std::filesystem::exists(target_)) << c.path;
        ASSERT_EQ(view_.messages.size(), 1u) << c.path;
        EXPECT_EQ(view_.messages[0].title, c.title);
        EXPECT_TRUE(view_.messages[0].text.starts_with(c.textStart)) << view_.messages[0].text;
        EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Failed}) << c.path;
    }
}

TEST_F(DownloaderTest, PauseThenResumeEndsByteIdentical)
{
    const std::string content = randomBytes(1'500'000, 7);
    nginx_->serve("slow/file.bin", content);
    downloader_.start(nginx_->url("/slow/file.bin"), target_.string(), static_cast<double>(content.size()));
    ASSERT_TRUE(testing_support::runEventsUntil([&] { return downloader_.WritePosition() > 100'000; }));

    downloader_.pauseOrResume();
    EXPECT_TRUE(downloader_.paused());
    EXPECT_EQ(view_.status, "Download Paused");
    EXPECT_EQ(view_.pauseCaption, "&Resume");
    EXPECT_FALSE(view_.buttons[DownloadButton::Stop]);
    const auto pausedSize = std::filesystem::file_size(target_);
    testing_support::runEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(std::filesystem::file_size(target_), pausedSize);

    downloader_.pauseOrResume();
    EXPECT_EQ(view_.pauseCaption, "&Pause");
    ASSERT_TRUE(testing_support::runEventsUntil([&] { return !view_.outcomes.empty(); }));
    EXPECT_EQ(contentOf(target_), content);
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Completed});
    const auto lines = requestsFor("/slow/file.bin");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("|bytes=" + std::to_string(pausedSize) + "-"));
}

TEST_F(DownloaderTest, StopEndsTheTransferAsAborted)
{
    nginx_->serve("slow/stop.bin", randomBytes(1'500'000, 8));
    downloader_.start(nginx_->url("/slow/stop.bin"), target_.string(), 1'500'000);
    ASSERT_TRUE(testing_support::runEventsUntil([&] { return downloader_.WritePosition() > 1; }));
    downloader_.stop();
    EXPECT_EQ(view_.status, "Download Aborted");
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Aborted});
    EXPECT_FALSE(view_.buttons[DownloadButton::Pause]);
}

TEST_F(DownloaderTest, ExistingTargetCanBeOverwrittenOrKept)
{
    const std::string content = randomBytes(5'000, 9);
    nginx_->serve("f.bin", content);
    folder_.write("target.bin", "old");

    view_.existAnswer = ExistChoice::Cancel;
    downloader_.start(nginx_->url("/f.bin"), target_.string(), 5'000);
    EXPECT_EQ(contentOf(target_), "old");
    EXPECT_FALSE(view_.buttons[DownloadButton::Pause]);
    EXPECT_FALSE(view_.buttons[DownloadButton::Stop]);
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Aborted});

    view_.existAnswer = ExistChoice::Overwrite;
    download(nginx_->url("/f.bin"), 5'000);
    EXPECT_EQ(contentOf(target_), content);
}

TEST_F(DownloaderTest, LocationThatCannotBeDownloadedLeavesAnExistingTargetAlone)
{
    folder_.write("target.bin", "kept");
    view_.existAnswer = ExistChoice::Overwrite;
    for (const std::string url : {"", "gopher://127.0.0.1/x.bin", "http://"}) {
        view_.outcomes.clear();
        download(url, 10);
        EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Failed}) << url;
        EXPECT_EQ(view_.existQuestions, 0) << url;
        EXPECT_EQ(contentOf(target_), "kept") << url;
    }
    EXPECT_TRUE(nginx_->accessLog().empty());
}

TEST_F(DownloaderTest, RefusedConnectionEndsAsFailed)
{
    download("http://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()) + "/x.bin", 10);
    EXPECT_EQ(view_.outcomes, std::vector{TransferOutcome::Failed});
    EXPECT_FALSE(std::filesystem::exists(target_));
}

}  // namespace
}  // namespace nvlive
