// norvane-scan refuses lists it cannot use, before any scan.

#include "support/digest_text.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testing_support::hexDigest;
using testing_support::runTool;
using testing_support::TempFolder;
using testing_support::ToolRun;

namespace {

// Fixture: two lists of exactly 2000 bytes, one for "harmless" and one for "malicious", and
// bad.exe to scan.
class NorvaneScanLists : public ::testing::Test {
protected:
    NorvaneScanLists()
    {
        fs::create_directories(data());
        pack("data.sig", "harmless");
        pack("data2.sig", "malicious");
        temp_.write("scan/bad.exe", "malicious");
    }

    fs::path data() const { return temp_.path() / "data"; }
    // A list of 2000 bytes, whole chunks: no padding tells a wrong password.
    void pack(const char* list, std::string_view content)
    {
        std::string plain;
        // Repeats the digest line until there are at least 2000 bytes, then cuts or pads with
        // spaces to exactly 2000.
        while (plain.size() < 2000)
            plain += hexDigest(content) + "\r\n";
        plain.resize(2000, ' ');
        fs::path source = temp_.write("plain.txt", plain);
        EXPECT_EQ(runTool(temp_, "norvane-sig", {"pack", source.string(), (data() / list).string()}).exitCode, 0);
    }
    ToolRun scan()
    {
        return runTool(temp_, "norvane-scan",
                       {"--offline", "--data-dir", data().string(), (temp_.path() / "scan").string()});
    }

    TempFolder temp_;
};

}  // namespace

TEST_F(NorvaneScanLists, AWrongPasswordStopsTheScan)
{
    // With the default password the lists work and bad.exe is found, so the failure below comes
    // only from the password.
    ASSERT_EQ(scan().exitCode, 1);

    testing_support::ScopedEnvironment password("NORVANE_LIST_PASSWORD", "not the password");
    ToolRun run = scan();
    // Status 2, the message names data2.sig, and nothing reaches standard output: the scan never
    // started.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("data2.sig: wrong password or damaged list"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST_F(NorvaneScanLists, AListLargerThanMemoryStopsTheScan)
{
    std::error_code ec;
    // 15 << 40 bytes is 15 TiB, made sparse by resizing; a file system that refuses it skips the
    // test.
    fs::resize_file(data() / "data2.sig", std::uintmax_t{15} << 40, ec);  // sparse
    if (ec)
        GTEST_SKIP() << "the file system holds no 15 TB file: " << ec.message();
    ToolRun run = scan();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("data2.sig: File too large to be held in memory"), std::string::npos) << run.err;
}
