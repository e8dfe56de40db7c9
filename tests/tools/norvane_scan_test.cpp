#include "support/digest_text.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"
#include "support/vendor_server.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testing_support::hexDigest;
using testing_support::runTool;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

// A data folder with enciphered lists that know "malicious" as a threat and
// "harmless" as clean, and a folder of files to scan.
class NorvaneScanTest : public ::testing::Test {
protected:
    NorvaneScanTest()
    {
        temp_.write("plain/clean.txt", hexDigest("harmless") + "\r\n");
        temp_.write("plain/threat.txt", hexDigest("malicious") + "\r\n");
        fs::create_directories(data());
        pack("clean.txt", "data.sig");
        pack("threat.txt", "data2.sig");
        temp_.write("scan/good.exe", "harmless");
        temp_.write("scan/notes.txt", "malicious");  // not a program file
    }

    fs::path data() const { return temp_.path() / "data"; }
    fs::path scan() const { return temp_.path() / "scan"; }
    void pack(const char* plain, const char* packed)
    {
        ASSERT_EQ(runTool(temp_, "norvane-sig",
                          {"pack", (temp_.path() / "plain" / plain).string(), (data() / packed).string()})
                      .exitCode,
                  0);
    }
    testing_support::ToolRun scanWith(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--data-dir", data().string()});
        return runTool(temp_, "norvane-scan", args);
    }

    TempFolder temp_;
};

}  // namespace

TEST_F(NorvaneScanTest, ExitStatusTellsWhatWasFound)
{
    EXPECT_EQ(scanWith({"--offline", scan().string()}).exitCode, 0);

    temp_.write("scan/deep/bad.dll", "malicious");
    auto found = scanWith({"--offline", scan().string()});
    EXPECT_EQ(found.exitCode, 1);
    EXPECT_NE(found.out.find((scan() / "deep/bad.dll").string() + ": " + hexDigest("malicious")), std::string::npos)
        << found.out;
    EXPECT_NE(found.out.find("Files scanned: 2"), std::string::npos) << found.out;

    auto missing = scanWith({"--offline", (temp_.path() / "nothing").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("nothing"), std::string::npos);

    EXPECT_EQ(runTool(temp_, "norvane-scan", {"--data-dir", temp_.path().string(), scan().string()}).exitCode, 2)
        << "a folder without lists";
    EXPECT_EQ(scanWith({"--no-such-option", scan().string()}).exitCode, 2);
    EXPECT_EQ(scanWith({}).exitCode, 2);
    EXPECT_EQ(runTool(temp_, "norvane-scan", {"--help"}).exitCode, 0);
}

TEST_F(NorvaneScanTest, JsonLinesForThreatsThenTheSummary)
{
    temp_.write("scan/bad.exe", "malicious");
    temp_.write("scan/odd\"name.com", "unknown content");
    auto run = scanWith({"--offline", "--json", scan().string(), (scan() / "bad.exe").string()});
    EXPECT_EQ(run.exitCode, 1);
    const std::string threat =
        "{\"path\": \"" + (scan() / "bad.exe").string() + "\", \"digest\": \"" + hexDigest("malicious") + "\"}\n";
    ASSERT_EQ(run.out.substr(0, 2 * threat.size()), threat + threat) << "the folder, then the file itself";
    EXPECT_EQ(run.out.substr(2 * threat.size()).rfind("{\"files_scanned\": 4, \"threats\": 2, \"unknown\": 1, ", 0), 0u)
        << run.out;
}

TEST_F(NorvaneScanTest, OnlineCountsWhatTheServerDoesNotKnow)
{
    testing_support::VendorServer server;
    ScopedEnvironment host("NORVANE_VENDOR_HOST", server.host());
    temp_.write("scan/a.exe", "first unknown");
    temp_.write("scan/b.exe", "second unknown");
    server.setVerdict(hexDigest("second unknown"), '6');
    server.setVerdict(hexDigest("first unknown"), '1');

    auto run = scanWith({"--json", scan().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\"unknown\": 1,"), std::string::npos) << run.out;
    ASSERT_EQ(server.batches().size(), 1u) << "good.exe, clean, comes last: one batch after the loop";
    EXPECT_NE(server.batches()[0].find(hexDigest("first unknown")), std::string::npos);
    EXPECT_EQ(run.err, "") << "no message while the server answers";
}
