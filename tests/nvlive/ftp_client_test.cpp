// The FTP client against a real FTP server: logins, passive and active
// downloads, restarts, listings, uploads and the other file operations,
// time-outs, and the refusals it must report.

#include "nvlive/ftp_client.h"

#include "support/file_contents.h"
#include "support/ftp_server.h"
#include "support/qt_event_loop.h"
#include "support/random_bytes.h"
#include "support/temp_folder.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace nvlive {
namespace {

using testing_support::contentOf;
using testing_support::FtpServer;
using testing_support::randomBytes;

class FtpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FtpServer::available())
            GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/install-deps)";
        testing_support::ensureCoreApplication();
        server_ = std::make_unique<FtpServer>();
        ASSERT_TRUE(server_->running());
        client_.setTimeout(10);
        QObject::connect(&client_, &FtpClient::StateChanged, [this](int state) { states_.push_back(state); });
        QObject::connect(&client_, &FtpClient::ReplyMessage, [this](const std::string& text) { dialogue_ += text; });
    }

    bool connectAs(const std::string& user, const std::string& password)
    {
        client_.setUserName(user);
        client_.setPassword(password);
        return client_.Connect("127.0.0.1", std::to_string(server_->port()));
    }

    std::unique_ptr<FtpServer> server_;
    testing_support::TempFolder folder_;
    FtpClient client_;
    std::vector<int> states_;
    std::string dialogue_;
};

TEST_F(FtpClientTest, AnonymousAndUserLoginsSucceed)
{
    ASSERT_TRUE(connectAs("", ""));
    // An address needs no lookup: resolving may be skipped.
    ASSERT_GE(states_.size(), 4u);
    EXPECT_EQ(std::vector<int>(states_.end() - 4, states_.end()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(client_.CurrentDirectory(), "/");
    EXPECT_NE(dialogue_.find("USER anonymous\r\n"), std::string::npos);
    EXPECT_TRUE(client_.CloseConnection());

    dialogue_.clear();
    ASSERT_TRUE(connectAs(std::string(FtpServer::kUser), std::string(FtpServer::kPassword)));
    EXPECT_NE(dialogue_.find("PASS **********\r\n"), std::string::npos);
    EXPECT_EQ(dialogue_.find(FtpServer::kPassword), std::string::npos);
    EXPECT_TRUE(client_.CloseConnection());

    EXPECT_FALSE(connectAs(std::string(FtpServer::kUser), "wrong"));
    EXPECT_EQ(client_.FtpGetLastError(), 52);
    EXPECT_EQ(client_.GetFtpErrorDescription(), "Not logged in.");
    EXPECT_FALSE(connectAs("someone", ""));
}

TEST_F(FtpClientTest, DownloadsAreByteIdenticalInBothModes)
{
    const std::string content = randomBytes(700'000, 11);
    server_->serve("pub/tool.exe", content);
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        client_.setPassiveMode(passive);
        ASSERT_TRUE(connectAs("", ""));
        ASSERT_TRUE(client_.SetCurrentDirectory("/pub"));
        states_.clear();
        std::int64_t progress = 0;
        const auto watch =
            QObject::connect(&client_, &FtpClient::DownloadProgress, [&](qint64 bytes) { progress = bytes; });
        const auto local = folder_.path() / (passive ? "passive.exe" : "active.exe");
        ASSERT_TRUE(client_.DownloadFile("tool.exe", local.string(), 1, 0)) << client_.GetLastServerResponse();
        QObject::disconnect(watch);
        EXPECT_EQ(contentOf(local), content);
        EXPECT_EQ(progress, static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(client_.ListedSize(), static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(client_.TransferMode(), 1);
        EXPECT_EQ(states_.back(), FTP_TRANSFER_COMPLETED);
        EXPECT_EQ(std::count(states_.begin(), states_.end(), FTP_TRANSFER_COMPLETED), 1);
        EXPECT_TRUE(client_.CloseConnection());
    }
}

TEST_F(FtpClientTest, RestResumesAfterTheLocalBytes)
{
    const std::string content = randomBytes(300'000, 12);
    server_->serve("file.bin", content);
    const auto local = folder_.write("file.bin", content.substr(0, 123'456));
    client_.setPassiveMode(true);
    ASSERT_TRUE(connectAs("", ""));
    ASSERT_TRUE(client_.DownloadFile("file.bin", local.string(), 1, 123'456));
    EXPECT_NE(dialogue_.find("REST 123456\r\n"), std::string::npos);
    EXPECT_EQ(contentOf(local), content);
}

TEST_F(FtpClientTest, RefusedRestFailsWithTheServersReply)
{
    FtpServer refusing(FtpServer::Rest::Refused);
    ASSERT_TRUE(refusing.running());
    refusing.serve("file.bin", "0123456789");
    const auto local = folder_.write("file.bin", "01234");
    client_.setPassiveMode(true);
    ASSERT_TRUE(client_.Connect("127.0.0.1", std::to_string(refusing.port())));
    EXPECT_FALSE(client_.DownloadFile("file.bin", local.string(), 1, 5));
    EXPECT_TRUE(client_.GetLastServerResponse().starts_with("504"));
    EXPECT_EQ(client_.FtpGetLastError(), 51);
    EXPECT_EQ(contentOf(local), "01234");
}

TEST_F(FtpClientTest, EnumFilesReadsARealListing)
{
    server_->serve("list/setup.exe", std::string(1234, 'a'));
    server_->serve("list/two words/inner.txt", "x");
    client_.setPassiveMode(false);
    ASSERT_TRUE(connectAs("", ""));
    ASSERT_TRUE(client_.SetCurrentDirectory("list"));
    CFtpFiles files;
    ASSERT_TRUE(client_.EnumFiles(files));
    ASSERT_EQ(files.Count(), 2u);
    std::map<std::string, CFtpFile> byName;
    for (const CFtpFile& file : files)
        byName[file.Filename] = file;
    ASSERT_TRUE(byName.count("setup.exe"));
    EXPECT_EQ(byName["setup.exe"].FileSize, 1234);
    EXPECT_FALSE(byName["setup.exe"].IsDirectory);
    ASSERT_TRUE(byName.count("two words"));
    EXPECT_TRUE(byName["two words"].IsDirectory);
    EXPECT_EQ(std::count(states_.begin(), states_.end(), FTP_DIRECTORY_INFO_COMPLETED), 1);
}

TEST_F(FtpClientTest, UserCanUploadRenameDeleteAndManageDirectories)
{
    const std::string content = randomBytes(200'000, 13);
    const auto local = folder_.write("up.bin", content);
    client_.setPassiveMode(true);
    ASSERT_TRUE(connectAs(std::string(FtpServer::kUser), std::string(FtpServer::kPassword)));
    ASSERT_TRUE(client_.CreateDirectory("incoming"));
    ASSERT_TRUE(client_.SetCurrentDirectory("incoming"));
    std::int64_t sent = 0;
    QObject::connect(&client_, &FtpClient::UploadProgress, [&](qint64 bytes) { sent = bytes; });
    ASSERT_TRUE(client_.UploadFile(local.string(), "up.bin", 1)) << client_.GetLastServerResponse();
    EXPECT_EQ(sent, static_cast<std::int64_t>(content.size()));
    ASSERT_TRUE(testing_support::runEventsUntil(
        [&] { return contentOf(server_->root() / "incoming" / "up.bin").size() == content.size(); }));
    EXPECT_EQ(contentOf(server_->root() / "incoming" / "up.bin"), content);

    ASSERT_TRUE(client_.RenameFile("up.bin", "renamed.bin"));
    EXPECT_TRUE(std::filesystem::exists(server_->root() / "incoming" / "renamed.bin"));
    ASSERT_TRUE(client_.DeleteFile("renamed.bin"));
    EXPECT_FALSE(client_.DeleteFile("renamed.bin"));
    EXPECT_EQ(client_.FtpGetLastError(), 54);
    ASSERT_TRUE(client_.SetParentAsCurrentDirectory());
    ASSERT_TRUE(client_.RemoveDirectory("incoming"));
    EXPECT_FALSE(std::filesystem::exists(server_->root() / "incoming"));
}

TEST_F(FtpClientTest, AnonymousMayNotWrite)
{
    client_.setPassiveMode(true);
    ASSERT_TRUE(connectAs("", ""));
    EXPECT_FALSE(client_.CreateDirectory("nope"));
    EXPECT_EQ(client_.FtpGetLastError(), 54);
}

TEST_F(FtpClientTest, CloseConnectionDuringATransferFailsWith59)
{
    const std::string content = randomBytes(2'000'000, 14);
    server_->serve("big.bin", content);
    client_.setPassiveMode(true);
    ASSERT_TRUE(connectAs("", ""));
    bool tried = false;
    bool closed = true;
    QObject::connect(&client_, &FtpClient::DownloadProgress, [&](qint64) {
        if (!tried) {
            tried = true;
            closed = client_.CloseConnection();
        }
    });
    const auto local = folder_.path() / "big.bin";
    ASSERT_TRUE(client_.DownloadFile("big.bin", local.string(), 1, 0));
    EXPECT_TRUE(tried);
    EXPECT_FALSE(closed);
    EXPECT_EQ(client_.FtpGetLastError(), kFtpErrorTransferInProgress);
    EXPECT_EQ(client_.GetFtpErrorDescription(), "Can't close control connection. Transfer in progress.");
    EXPECT_EQ(contentOf(local), content);
    EXPECT_TRUE(client_.CloseConnection());
}

TEST_F(FtpClientTest, MissingFileFailsWith550)
{
    client_.setPassiveMode(true);
    ASSERT_TRUE(connectAs("", ""));
    const auto local = folder_.path() / "none.bin";
    EXPECT_FALSE(client_.DownloadFile("none.bin", local.string(), 1, 0));
    EXPECT_EQ(client_.FtpGetLastError(), 54);
    EXPECT_TRUE(client_.GetLastServerResponse().starts_with("550"));
}

TEST(FtpClientTimeout, SilentServerRunsOutOfTime)
{
    testing_support::ensureCoreApplication();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    FtpClient client;
    client.setTimeout(1);
    EXPECT_FALSE(client.Connect("127.0.0.1", std::to_string(silent.serverPort())));
    EXPECT_EQ(client.FtpGetLastError(), kFtpErrorTimeout);
    EXPECT_FALSE(client.Busy());

    // A refused connection is reported the same way.
    const quint16 closedPort = silent.serverPort();
    silent.close();
    EXPECT_FALSE(client.Connect("127.0.0.1", std::to_string(closedPort)));
    EXPECT_EQ(client.FtpGetLastError(), kFtpErrorTimeout);
}

TEST(FtpStateNames, NameEveryState)
{
    EXPECT_EQ(ftpStateName(0), "FTP_CONNECTION_RESOLVING_HOST");
    EXPECT_EQ(ftpStateName(4), "FTP_USER_LOGGED");
    EXPECT_EQ(ftpStateName(10), "FTP_TRANSFER_COMLETED");
    EXPECT_EQ(ftpStateName(11), "");
}

}  // namespace
}  // namespace nvlive
