// norvane-fetch against the private nginx, tinyproxy and FTP server: whole
// files, one line a transfer, the LiveUpdate settings, and its exit status.

#include "nvlive/liveupdate_settings.h"
#include "nvlive/registry_settings.h"
#include "support/file_contents.h"
#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/random_bytes.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/tinyproxy_server.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testing_support::contentOf;
using testing_support::randomBytes;
using testing_support::runTool;
using testing_support::runToolOnTerminal;

namespace {

void saveSetting(std::string_view name, std::string_view value)
{
    // An ASSERT in a helper returns only from the helper, so the calling test keeps running after
    // a failed save.
    ASSERT_TRUE(
        nvlive::RegistrySettings{}.REGSaveSetting(platform::HKEY_LOCAL_MACHINE, nvlive::kSettingsKey, name, value));
}

// Every test needs nginx and is skipped without it. registry_ is declared first, so it is built
// before the other members and destroyed after them.
class NorvaneFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::NginxServer::available())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps)";
        nginx_ = std::make_unique<testing_support::NginxServer>();
        ASSERT_TRUE(nginx_->running());
    }

    std::string target(const std::string& name) const { return (temp_.path() / name).string(); }
    testing_support::ToolRun fetch(const std::vector<std::string>& args) const
    {
        return runTool(temp_, "norvane-fetch", args);
    }

    testing_support::TempRegistry registry_;
    testing_support::TempFolder temp_;
    std::unique_ptr<testing_support::NginxServer> nginx_;
};

}  // namespace

// Output lines follow the argument order (a, then the FTP file c, then b), not the order of the
// file sizes.
TEST_F(NorvaneFetchTest, CompletesByteIdenticalFilesOneAfterAnother)
{
    if (!testing_support::FtpServer::available())
        GTEST_SKIP() << "the FTP server is not installed (scripts/install-deps)";
    testing_support::FtpServer ftp;
    ASSERT_TRUE(ftp.running());
    const std::string first = randomBytes(300'000, 1), second = randomBytes(70'000, 2), third = randomBytes(90'000, 3);
    nginx_->serve("first.bin", first);
    nginx_->serve("second.bin", second);
    ftp.serve("third.bin", third);

    const auto run =
        fetch({nginx_->url("/first.bin"), target("a"), "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/third.bin",
               target("c"), nginx_->url("/second.bin"), target("b")});

    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out,
              "completed 300000 " + target("a") + "\ncompleted 90000 " + target("c") + "\ncompleted 70000 "
                  + target("b") + "\n");
    EXPECT_TRUE(contentOf(target("a")) == first);
    EXPECT_TRUE(contentOf(target("b")) == second);
    EXPECT_TRUE(contentOf(target("c")) == third);
    // runTool sends standard error to a file, so the tool sees no terminal there.
    EXPECT_EQ(run.err, "") << "no progress line off a terminal";
}

TEST_F(NorvaneFetchTest, TakesTheProxyOfTheSettings)
{
    if (!testing_support::TinyproxyServer::available())
        GTEST_SKIP() << "tinyproxy is not installed (scripts/install-deps)";
    testing_support::TinyproxyServer proxy;
    ASSERT_TRUE(proxy.running());
    int deadPort = 0;
    {
        // This proxy stops at the end of the block, which leaves a port no proxy answers on.
        testing_support::TinyproxyServer gone;
        deadPort = gone.port();
    }
    const std::string body = randomBytes(50'000, 4);
    nginx_->serve("tool.exe", body);

    struct Case {
        int port;
        std::string outStart;
        int exitCode;
    } cases[] = {
        {proxy.port(), "completed 50000 ", 0},
        {deadPort, "failed ", 1},
    };
    saveSetting("Proxy Use", "1");
    saveSetting("Proxy IP", "127.0.0.1");
    // The target is removed before each case, so neither the exists check nor a leftover file can
    // change the outcome.
    for (const auto& c : cases) {
        saveSetting("Proxy Port", std::to_string(c.port));
        fs::remove(target("tool.exe"));
        const auto run = fetch({nginx_->url("/tool.exe"), target("tool.exe")});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.port << run.out;
        EXPECT_TRUE(run.out.starts_with(c.outStart)) << run.out;
    }
    // The last case goes through the dead port, so the expected empty content is that failure's.
    EXPECT_EQ(contentOf(target("tool.exe")), "") << "the failed transfer left nothing";
}

TEST_F(NorvaneFetchTest, AnExistingFileIsTouchedOnlyWhenAsked)
{
    const std::string body = randomBytes(40'000, 5);
    nginx_->serve("list.sig", body);
    struct Case {
        std::vector<std::string> options;
        std::string before;
        std::string out;
        std::string after;
    } cases[] = {
        {{}, "mine", "failed " + target("list.sig") + ": the file exists (use --resume or --overwrite)\n", "mine"},
        {{"--overwrite"}, "mine", "completed 40000 " + target("list.sig") + "\n", body},
        {{"--resume"}, body.substr(0, 25'000), "completed 40000 " + target("list.sig") + "\n", body},
    };
    // No option refuses and keeps "mine". --overwrite replaces it. --resume starts from the first
    // 25000 bytes and ends equal to the body.
    for (const auto& c : cases) {
        temp_.write("list.sig", c.before);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {nginx_->url("/list.sig"), target("list.sig")});
        const auto run = fetch(args);
        EXPECT_EQ(run.out, c.out);
        // The expected exit code follows from the result: 0 only when the file ends up as the
        // served body.
        EXPECT_EQ(run.exitCode, c.after == body ? 0 : 1) << run.out;
        EXPECT_TRUE(contentOf(target("list.sig")) == c.after) << run.out;
    }
}

TEST_F(NorvaneFetchTest, AFailureIsNamedWithItsReasonAndTheNextTransferStillRuns)
{
    const std::string body = randomBytes(20'000, 6);
    nginx_->serve("here.bin", body);

    const auto run = fetch({nginx_->url("/missing.bin"), target("missing"), nginx_->url("/here.bin"), target("here")});

    EXPECT_EQ(run.exitCode, 1);
    const std::string failed = "failed " + target("missing") + ": ";
    ASSERT_TRUE(run.out.starts_with(failed)) << run.out;
    // The reason is the first line's text after "failed <target>: ", up to its newline.
    const std::string reason = run.out.substr(failed.size(), run.out.find('\n') - failed.size());
    EXPECT_NE(reason.find("not found"), std::string::npos) << reason;
    EXPECT_TRUE(run.out.ends_with("\ncompleted 20000 " + target("here") + "\n")) << run.out;
    EXPECT_TRUE(contentOf(target("here")) == body);
}

// A server's own length past the expected size is believed up to the cap,
// over HTTP and FTP alike; past the cap nothing is written.
TEST_F(NorvaneFetchTest, AServersLengthPastTheCapIsRefused)
{
    const std::string body = randomBytes(50'000, 7);
    nginx_->serve("tool.exe", body);
    std::vector<std::string> locations = {nginx_->url("/tool.exe")};
    std::unique_ptr<testing_support::FtpServer> ftp;
    // FTP is checked only when its server is installed; HTTP is always checked.
    if (testing_support::FtpServer::available()) {
        ftp = std::make_unique<testing_support::FtpServer>();
        ASSERT_TRUE(ftp->running());
        ftp->serve("tool.exe", body);
        locations.push_back("ftp://127.0.0.1:" + std::to_string(ftp->port()) + "/tool.exe");
    }
    saveSetting("FTP Timeout", "2");
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        fs::remove(target("tool.exe"));
        // The expected size is 10000 and the server reports 50000. A cap of 20000 is refused with
        // nothing written; a cap of 60000 below lets the 50000 through.
        const auto refused = fetch({"--expected-size", "10000", "--max-size", "20000", location, target("tool.exe")});
        EXPECT_EQ(refused.exitCode, 1) << refused.out;
        EXPECT_TRUE(refused.out.starts_with("failed " + target("tool.exe") + ": ")) << refused.out;
        EXPECT_NE(refused.out.find("The server gives the file 50000 bytes, more than the 20000 accepted"),
                  std::string::npos)
            << refused.out;
        EXPECT_FALSE(fs::exists(target("tool.exe")));

        fs::remove(target("tool.exe"));
        const auto believed = fetch({"--expected-size", "10000", "--max-size", "60000", location, target("tool.exe")});
        EXPECT_EQ(believed.out, "completed 50000 " + target("tool.exe") + "\n");
        EXPECT_TRUE(contentOf(target("tool.exe")) == body);
    }
}

TEST_F(NorvaneFetchTest, AWrongCallExitsWithTwoAndTouchesNothing)
{
    const std::string url = nginx_->url("/x.bin");
    // The calls, in order: none; a missing target; an unpaired URL; an empty URL; both --resume
    // and --overwrite; an expected size that is not a number or is negative; a maximum size of
    // zero or not a number; an unknown option.
    const std::vector<std::vector<std::string>> calls = {
        {},
        {url},
        {url, target("x"), url},
        {"", target("x")},
        {"--resume", "--overwrite", url, target("x")},
        {"--expected-size", "many", url, target("x")},
        {"--expected-size", "-5", url, target("x")},
        {"--max-size", "0", url, target("x")},
        {"--max-size", "many", url, target("x")},
        {"--bogus", url, target("x")},
    };
    for (const auto& args : calls) {
        const auto run = fetch(args);
        EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
        EXPECT_NE(run.err.find("usage: norvane-fetch"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    // An empty access log shows that no wrong call reached the server.
    EXPECT_TRUE(nginx_->accessLog().empty()) << "nothing was fetched";
    EXPECT_FALSE(fs::exists(target("x")));

    // --help exits 0 and prints its usage on standard output, whereas wrong calls print it on
    // standard error.
    const auto help = fetch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: norvane-fetch")) << help.out;
}

TEST_F(NorvaneFetchTest, OnATerminalAProgressLineShowsAndIsClearedAtTheEnd)
{
    // Served at 512 KB/s: long enough for a few lines.
    const std::string body = randomBytes(1'200'000, 7);
    nginx_->serve("slow/slow.bin", body);
    // A carriage return and then the erase-to-end-of-line sequence, which starts each progress
    // line and ends the run.
    const std::string clear = "\r\033[K";

    const auto shown = runToolOnTerminal(temp_, "norvane-fetch", {nginx_->url("/slow/slow.bin"), target("slow")});
    EXPECT_EQ(shown.exitCode, 0) << shown.out;
    EXPECT_NE(shown.terminal.find(clear + target("slow") + ": "), std::string::npos) << shown.terminal;
    // Ending with the clear sequence means the last progress line is erased.
    EXPECT_TRUE(shown.terminal.ends_with(clear)) << shown.terminal;
    EXPECT_EQ(shown.out, "completed 1200000 " + target("slow") + "\n") << "never on standard output";
    EXPECT_TRUE(contentOf(target("slow")) == body);

    // The first run left the file in place, so --overwrite is needed; --quiet must leave the
    // terminal empty.
    const auto quiet = runToolOnTerminal(temp_, "norvane-fetch",
                                         {"--quiet", "--overwrite", nginx_->url("/slow/slow.bin"), target("slow")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.terminal, "");
}
