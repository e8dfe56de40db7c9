/*
 * Runs norvane-scan as a program on a data folder of packed lists and a folder of files, and
 * checks its exit status (0 nothing found, 1 a threat, 2 a wrong call, a missing path or list, or
 * a file it cannot read), its text and JSON output, and how it names odd or unreadable files. The
 * lists are made by running norvane-sig pack on plain digest files, so each fixture also depends
 * on that tool. One test points the tool at a local VendorServer through NORVANE_VENDOR_HOST; the
 * others pass --offline.
 */
#include "support/digest_text.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"
#include "support/vendor_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
        // Its content is a listed threat, so the clean first run exiting 0 shows that files like
        // it are left out.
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
        // The data folder goes in front, so paths the caller gives stay last.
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
    // Two files: good.exe and deep/bad.dll; notes.txt is not counted.
    EXPECT_NE(found.out.find("Files scanned: 2"), std::string::npos) << found.out;

    auto missing = scanWith({"--offline", (temp_.path() / "nothing").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("nothing"), std::string::npos);

    // The temp root holds no lists, so the scan cannot start.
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
    // bad.exe is found in the folder and given again by itself, so it is reported twice.
    // files_scanned is 4: good.exe, bad.exe, odd"name.com, then bad.exe again. odd"name.com is the
    // one unknown.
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
    // Both unknown digests get a verdict from the server; the run must then count one unknown and
    // exit 0.
    server.setVerdict(hexDigest("first unknown"), '1');

    auto run = scanWith({"--json", scan().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\"unknown\": 1,"), std::string::npos) << run.out;
    ASSERT_EQ(server.batches().size(), 1u) << "good.exe, clean, comes last: one batch after the loop";
    EXPECT_NE(server.batches()[0].find(hexDigest("first unknown")), std::string::npos);
    EXPECT_EQ(run.err, "") << "no message while the server answers";
}

TEST_F(NorvaneScanTest, NamesWithWindowsSeparatorsAreScannedWhetherGivenOrFound)
{
    temp_.write("scan/a\\b.com", "malicious");
    temp_.write("scan/x\\y/in.exe", "malicious");
    // A backslash is an ordinary byte in a name here: a\b.com is found and also given directly,
    // and in.exe sits in the folder x\y. That makes three threats. JSON escapes each backslash as
    // \\.
    auto run = scanWith({"--offline", "--json", scan().string(), (scan() / "a\\b.com").string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.out.find("\"threats\": 3,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("{\"path\": \"" + (scan() / "x\\\\y/in.exe").string() + "\""), std::string::npos) << run.out;
}

TEST_F(NorvaneScanTest, WhatCannotBeReadIsNamedCountedAndFailsTheRun)
{
    // A link to a file that does not exist, then a file and a folder with no permissions: three
    // things that cannot be read.
    fs::create_symlink("nowhere.exe", scan() / "gone.exe");
    temp_.write("scan/secret.exe", "harmless");
    temp_.write("scan/locked/inside.exe", "malicious");
    fs::permissions(scan() / "secret.exe", fs::perms::none);
    fs::permissions(scan() / "locked", fs::perms::none);
    // Permissions bind only a user without the right to override them.
    std::vector<std::string> runner;
    // As root, the tool runs as user and group 65534 through setpriv, and others may read and
    // enter the temp folder so that user can reach the scan folder.
    if (::geteuid() == 0) {
        fs::permissions(temp_.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        runner = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }

    auto run = runTool(temp_, "norvane-scan", {"--offline", "--data-dir", data().string(), scan().string()}, runner);
    EXPECT_EQ(run.exitCode, 2);
    for (const char* name : {"gone.exe", "secret.exe", "locked"})
        EXPECT_NE(run.err.find("norvane-scan: " + (scan() / name).string() + ": cannot be read\n"), std::string::npos)
            << name << "\n"
            << run.err;
    // The three errors counted: gone.exe, secret.exe and locked.
    EXPECT_NE(run.out.find("Errors: 3\n"), std::string::npos) << run.out;

    auto json =
        runTool(temp_, "norvane-scan", {"--offline", "--json", "--data-dir", data().string(), scan().string()}, runner);
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_NE(
        json.out.find("{\"path\": \"" + (scan() / "secret.exe").string() + "\", \"error\": \"cannot be read\"}\n"),
        std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"errors\": 3,"), std::string::npos) << json.out;

    temp_.write("scan/bad.exe", "malicious");
    // Adding a threat turns status 2 into 1, even with the three errors still there.
    EXPECT_EQ(
        runTool(temp_, "norvane-scan", {"--offline", "--data-dir", data().string(), scan().string()}, runner).exitCode,
        1)
        << "a threat found is what the status tells first";
}

TEST_F(NorvaneScanTest, NamesCannotDriveTheTerminalAndJsonCarriesTheirExactBytes)
{
    const std::string control = "t\x1b]0;owned\x07\x9b.exe";  // sets the title; a lone byte that is not UTF-8
    temp_.write("scan/" + control, "malicious");
    const std::string folder = scan().string();

    auto plain = scanWith({"--offline", folder});
    // Plain output shows each control byte and the lone byte as \x escapes, so no ESC byte reaches
    // standard output.
    EXPECT_NE(plain.out.find(folder + "/t\\x1b]0;owned\\x07\\x9b.exe: " + hexDigest("malicious")), std::string::npos)
        << plain.out;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);

    auto json = scanWith({"--offline", "--json", folder});
    std::string hex;
    for (unsigned char c : folder + "/" + control) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xF];
    }
    EXPECT_NE(json.out.find("{\"path\": \"" + folder + "/t\\u001b]0;owned\\u0007\xEF\xBF\xBD.exe\", \"path_hex\": \""
                            + hex + "\", \"digest\": \"" + hexDigest("malicious") + "\"}\n"),
              std::string::npos)
        << json.out;
}

TEST_F(NorvaneScanTest, DoubleDashEndsTheOptions)
{
    // After "--", "--help" is taken as a path; none exists by that name, so status 2 with that
    // message.
    auto run = scanWith({"--offline", "--", "--help"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "norvane-scan: --help: no such file or folder\n");
}
