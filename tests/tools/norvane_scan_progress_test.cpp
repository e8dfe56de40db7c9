// norvane-scan's progress line: on a terminal only, on standard error only,
// cleared at the end; and how it fits the terminal's width.

#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"
#include "tools/console_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using testing_support::contentOf;
using testing_support::hexDigest;
using testing_support::runTool;
using testing_support::runToolOnTerminal;
using testing_support::TempFolder;
using testing_support::TerminalRun;

namespace {

// A carriage return followed by ESC [K, which erases to the end of the line; every drawing starts
// with it and the run ends with it.
constexpr std::string_view kClear = "\r\033[K";

// Fixture: one clean and one bad file, the bad one in a subfolder, scanned without network or
// cache.
class NorvaneScanProgress : public ::testing::Test {
protected:
    NorvaneScanProgress()
    {
        fs::create_directories(data());
        pack("data.sig", "harmless");
        pack("data2.sig", "malicious");
        temp_.write("scan/good.exe", "harmless");
        temp_.write("scan/sub/bad.exe", "malicious");
    }

    fs::path data() const { return temp_.path() / "data"; }
    std::string scanFolder() const { return (temp_.path() / "scan").string(); }
    void pack(const char* list, std::string_view content)
    {
        fs::path source = temp_.write("plain.txt", hexDigest(content) + "\r\n");
        ASSERT_EQ(runTool(temp_, "norvane-sig", {"pack", source.string(), (data() / list).string()}).exitCode, 0);
    }
    // The scan folder comes last, after the caller's options and the fixed ones.
    std::vector<std::string> arguments(std::vector<std::string> options) const
    {
        options.insert(options.end(), {"--offline", "--no-cache", "--data-dir", data().string(), scanFolder()});
        return options;
    }

    TempFolder temp_;
};

}  // namespace

TEST_F(NorvaneScanProgress, ATerminalSeesOneLineThatIsClearedAtTheEnd)
{
    TerminalRun run = runToolOnTerminal(temp_, "norvane-scan", arguments({}));
    EXPECT_EQ(run.exitCode, 1);
    // rfind from position 0 returning 0 is a starts-with test.
    EXPECT_EQ(run.terminal.rfind(kClear, 0), 0u) << "each drawing starts on a cleared line: " << run.terminal;
    EXPECT_NE(run.terminal.find(" checked, "), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" MB/s, " + scanFolder()), std::string::npos) << run.terminal;
    ASSERT_GE(run.terminal.size(), kClear.size());
    EXPECT_EQ(run.terminal.substr(run.terminal.size() - kClear.size()), kClear) << "gone at the end";
    EXPECT_EQ(run.terminal.find('\n'), std::string::npos) << "one line, redrawn in place";

    // Standard output keeps the threat line, but no escape byte and no progress text.
    EXPECT_NE(run.out.find(scanFolder() + "/sub/bad.exe: " + hexDigest("malicious")), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\033'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("files checked"), std::string::npos);
}

TEST_F(NorvaneScanProgress, NoLineWithQuietOrJson)
{
    // Neither --quiet nor --json draws on the terminal, yet the threat still reaches standard
    // output.
    for (const char* option : {"--quiet", "--json"}) {
        TerminalRun run = runToolOnTerminal(temp_, "norvane-scan", arguments({option}));
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_EQ(run.terminal, "") << option;
        EXPECT_NE(run.out.find("bad.exe"), std::string::npos) << option;
    }
}

TEST_F(NorvaneScanProgress, NoLineOnAPipe)
{
    const std::string tool = (fs::path(std::getenv("NORVANE_APP_BIN")) / "norvane-scan").string();
    std::string command = "'" + tool + "'";
    for (const std::string& arg : arguments({}))
        command += " '" + arg + "'";
    const fs::path err = temp_.path() / ".err";
    // Order matters: 2>&1 first points standard error at the pipe, then >/dev/null sends standard
    // output away. cat therefore captures only standard error, which must be empty when it is not
    // a terminal.
    command += " 2>&1 >/dev/null </dev/null | cat >'" + err.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(contentOf(err), "");
}

TEST(ProgressLine, FitsTheTerminal)
{
    struct Case {
        int files, threats;
        double rate;
        std::string folder;
        std::size_t columns;
        std::string line;
    };
    // Rates show one decimal, so 85.25 prints as 85.2. One file or one threat takes the singular.
    // The counts part, such as "7 files checked, 2 threats, 1.0 MB/s, ", is 38 columns.
    const Case cases[] = {
        {0, 0, 0.0, "", 80, "0 files checked, 0 threats, 0.0 MB/s"},
        {1234, 1, 85.25, "/home/me", 80, "1234 files checked, 1 threat, 85.2 MB/s, /home/me"},
        // Cut from the left so that the deepest folder stays, one column left free.
        {7, 2, 1.0, "/home/me/a/very/deep/folder", 50, "7 files checked, 2 threats, 1.0 MB/s, ...p/folder"},
        {7, 2, 1.0, "/home/é/ßßßß", 47, "7 files checked, 2 threats, 1.0 MB/s, .../ßßßß"},
        // A name cannot drive the terminal.
        {1, 0, 2.0, "/tmp/\x1b]0;x\x07", 80, "1 file checked, 0 threats, 2.0 MB/s, /tmp/\\x1b]0;x\\x07"},
        // Too narrow for the folder: the counts alone, cut.
        {5, 0, 3.0, "/home", 20, "5 files checked, 0 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tools::progressLine(c.files, c.threats, c.rate, c.folder, c.columns), c.line) << c.line;
}
