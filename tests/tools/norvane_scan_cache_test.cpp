// norvane-scan takes its lists from the list index cache of the user's
// cache folder, and answers exactly as it does without it.

#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <sys/stat.h>

namespace fs = std::filesystem;
using testing_support::contentOf;
using testing_support::folderNames;
using testing_support::hexDigest;
using testing_support::runTool;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;
using testing_support::ToolRun;

namespace {

// Fixture: two packed lists in data(), four files to scan, and XDG_CACHE_HOME pointed at
// temp_/xdg, so the tool's cache entries land in cacheFolder().
class NorvaneScanCache : public ::testing::Test {
protected:
    NorvaneScanCache()
    {
        fs::create_directories(data());
        pack("data.sig", {"harmless"});
        // data2.sig knows "malicious" and "dropper". The content "new threat" is in no list until
        // a test packs data2.sig again.
        pack("data2.sig", {"malicious", "dropper"});
        temp_.write("scan/good.exe", "harmless");
        temp_.write("scan/bad.exe", "malicious");
        temp_.write("scan/sub/drop.dll", "dropper");
        temp_.write("scan/sub/new.com", "new threat");
    }

    fs::path data() const { return temp_.path() / "data"; }
    // The list entries in the cache folder, by file name.
    std::map<std::string, std::string> entries() const
    {
        std::map<std::string, std::string> found;
        std::error_code ec;
        // With the error_code overload, a missing cache folder yields an empty map instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(cacheFolder(), ec))
            found[entry.path().filename().string()] = contentOf(entry.path());
        return found;
    }
    fs::path cacheFolder() const { return temp_.path() / "xdg" / "norvane"; }

    void pack(const char* list, std::initializer_list<std::string_view> contents)
    {
        // Writes one hex digest per content as a CRLF line into plain.txt, overwritten on each
        // call, then packs it into the data folder under the list's name.
        std::string plain;
        for (std::string_view content : contents)
            plain += hexDigest(content) + "\r\n";
        fs::path source = temp_.write("plain.txt", plain);
        ASSERT_EQ(runTool(temp_, "norvane-sig", {"pack", source.string(), (data() / list).string()}).exitCode, 0);
    }
    // What a run printed, its time left out.
    static std::string verdicts(const ToolRun& run)
    {
        // The seconds value differs between runs, so it is removed; the exit status is appended,
        // so comparing two results also compares their status.
        return std::regex_replace(run.out, std::regex("\"seconds\": [0-9.]+"), "\"seconds\"") + "status "
            + std::to_string(run.exitCode);
    }
    ToolRun scan(std::vector<std::string> options = {})
    {
        // Caller options come first, then offline JSON scanning of the scan folder with the data
        // folder set.
        options.insert(options.end(),
                       {"--offline", "--json", "--data-dir", data().string(), (temp_.path() / "scan").string()});
        return runTool(temp_, "norvane-scan", options);
    }

    TempFolder temp_;
    // Declared after temp_, so it is built from temp_'s path after temp_ exists, and the variable
    // is restored before the folder is removed.
    ScopedEnvironment cacheHome_{"XDG_CACHE_HOME", (temp_.path() / "xdg").string()};
};

}  // namespace

TEST_F(NorvaneScanCache, WarmRunsAnswerAsRunsWithoutTheCacheWhileTheListsChange)
{
    const std::string uncached = verdicts(scan({"--no-cache"}));
    // The uncached baseline must find bad.exe and sub/drop.dll: two threats.
    ASSERT_NE(uncached.find("\"threats\": 2,"), std::string::npos) << uncached;
    EXPECT_EQ(verdicts(scan()), uncached) << "cold";
    auto written = entries();
    EXPECT_EQ(written.size(), 2u) << "one entry a list, written at the end of the cold run";
    EXPECT_EQ(verdicts(scan()), uncached) << "warm";
    EXPECT_EQ(entries(), written) << "a warm run answers from the entries and leaves them alone";

    // A digest added, one removed.
    pack("data2.sig", {"malicious", "new threat"});
    const std::string changed = verdicts(scan({"--no-cache"}));
    ASSERT_NE(changed, uncached);
    EXPECT_EQ(verdicts(scan()), changed) << "the old entry answers no more";
    EXPECT_EQ(verdicts(scan()), changed) << "warm again, from the rebuilt entry";
    auto rebuilt = entries();
    ASSERT_EQ(rebuilt.size(), 2u);
    // Only the entry for data.sig, whose list did not change, keeps its bytes. A data2.sig entry
    // ends with "-data2.sig.cache" and so fails the suffix test, and its bytes must differ.
    for (const auto& [name, bytes] : rebuilt)
        EXPECT_EQ(bytes == written[name], name.ends_with("-data.sig.cache")) << name;
}

TEST_F(NorvaneScanCache, ADamagedEntryIsIgnoredAndWrittenAgain)
{
    const std::string uncached = verdicts(scan({"--no-cache"}));
    scan();
    for (const auto& [name, bytes] : entries()) {
        std::string damaged = bytes;
        // Flips bit 0x20 of the middle byte of each entry. The file is written back by its path
        // relative to temp_, the form write takes.
        damaged[damaged.size() / 2] ^= 0x20;
        temp_.write(fs::relative(cacheFolder() / name, temp_.path()).string(), damaged);
    }
    const auto damaged = entries();

    EXPECT_EQ(verdicts(scan()), uncached);
    for (const auto& [name, bytes] : entries()) {
        EXPECT_NE(bytes, damaged.at(name)) << name;
        // Each rewritten entry starts again with the eight bytes "NVLCACHE".
        EXPECT_EQ(bytes.substr(0, 8), "NVLCACHE") << name;
    }
    EXPECT_EQ(verdicts(scan()), uncached);
}

TEST_F(NorvaneScanCache, NoCacheWritesNothingUnderTheCacheFolder)
{
    // Status 1 is the threats found; with --no-cache the xdg folder must not even be created.
    EXPECT_EQ(scan({"--no-cache"}).exitCode, 1);
    EXPECT_FALSE(fs::exists(temp_.path() / "xdg"));

    scan();
    const auto written = entries();
    ASSERT_EQ(written.size(), 2u);
    // The new data.sig no longer fits its entry, yet a --no-cache run must leave that entry as it
    // was.
    pack("data.sig", {"harmless", "also harmless"});
    EXPECT_EQ(scan({"--no-cache"}).exitCode, 1);
    EXPECT_EQ(entries(), written) << "an entry that does not fit stays as it is";
}

TEST_F(NorvaneScanCache, RunsAtTheSameTimeShareTheCache)
{
    const std::string uncached = verdicts(scan({"--no-cache"}));
    // Three cold runs at once, each writing both entries at its end.
    std::string command;
    for (int i = 0; i < 3; ++i) {
        // Each run goes into the background with its output, standard error included, sent to its
        // own file. The final wait makes std::system return only after all three end.
        // NORVANE_APP_BIN names the folder holding the built tools.
        command += "'" + (fs::path(std::getenv("NORVANE_APP_BIN")) / "norvane-scan").string()
            + "' --offline --json --data-dir '" + data().string() + "' '" + (temp_.path() / "scan").string() + "' >'"
            + (temp_.path() / ("run" + std::to_string(i))).string() + "' 2>&1 </dev/null & ";
    }
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int i = 0; i < 3; ++i) {
        // The shell reports only wait's status, so status 1, the baseline's, is filled in.
        // Standard error went to the same file, so any message there breaks the match.
        ToolRun run{1, contentOf(temp_.path() / ("run" + std::to_string(i))), {}};
        EXPECT_EQ(verdicts(run), uncached) << i;
    }

    const auto written = entries();
    // Exactly two files: three runs writing both entries at once leave no extra file behind.
    EXPECT_EQ(folderNames(cacheFolder()).size(), 2u) << "no new file left behind";
    EXPECT_EQ(verdicts(scan()), uncached);
    EXPECT_EQ(entries(), written) << "whole entries, which the next run answers from";
}

// Links planted in the cache (a run as root with a user's cache folder)
// are replaced, never written through; a cache folder that is a link is
// not used at all.
TEST_F(NorvaneScanCache, PlantedLinksInTheCacheAreNeverWrittenThrough)
{
    const std::string uncached = verdicts(scan({"--no-cache"}));
    scan();
    const fs::path victim = temp_.write("victim", "precious");
    const auto written = entries();
    ASSERT_EQ(written.size(), 2u);
    for (const auto& [name, bytes] : written) {
        fs::remove(cacheFolder() / name);
        // Each entry becomes a link to the victim file, so writing through it would overwrite
        // "precious".
        fs::create_symlink(victim, cacheFolder() / name);
    }
    EXPECT_EQ(verdicts(scan()), uncached);
    EXPECT_EQ(contentOf(victim), "precious");
    for (const auto& [name, bytes] : written) {
        struct stat st {};
        // lstat does not follow links, so S_ISREG shows the link itself was replaced by a regular
        // file.
        ASSERT_EQ(::lstat((cacheFolder() / name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
    EXPECT_EQ(verdicts(scan()), uncached) << "warm, from the entries written in the links' place";

    fs::remove_all(cacheFolder());
    fs::create_directories(temp_.path() / "elsewhere");
    // The cache folder itself is now a link to elsewhere; the run must still answer as before and
    // leave elsewhere empty.
    fs::create_directory_symlink(temp_.path() / "elsewhere", cacheFolder());
    EXPECT_EQ(verdicts(scan()), uncached);
    EXPECT_TRUE(fs::is_empty(temp_.path() / "elsewhere"));
}

TEST_F(NorvaneScanCache, WithoutACacheFolderTheScanStillRuns)
{
    // /dev/null is not a folder, so nothing can be created under this path; the cached run must
    // still match the uncached one.
    ScopedEnvironment nowhere("XDG_CACHE_HOME", "/dev/null/no-cache-here");
    EXPECT_EQ(verdicts(scan()), verdicts(scan({"--no-cache"})));
}
