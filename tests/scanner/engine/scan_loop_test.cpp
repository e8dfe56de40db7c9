/*
 * Tests the scan loop, which hashes each listed path, sorts it against the signature lists as
 * clean, threat or unknown, and sends unknown files to the lookup in batches. The fixture supplies
 * the lists, a recording view and a recording lookup. Each test sets the loop's callbacks and
 * writes files into the fixture's temporary folder, which the loop reaches as C:\data. It then
 * runs scanlist over a listing and checks counters, sent batches, labels and the lists the loop
 * keeps. View pump events are the hook the tests use to pause or cancel a run partway through.
 */
#include "scanner/engine/scan_loop.h"
#include "support/digest_text.h"
#include "support/scan_loop_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

using namespace engine;
using testing_support::hexDigest;

namespace {

// Counts the items in each sent batch by its '|' characters, since each item ends with one; for
// example "a<...|b<...|" gives 2. Item fields are separated by '<', so they add no '|'.
std::vector<std::size_t> batchSizes(const std::vector<std::string>& batches)
{
    std::vector<std::size_t> sizes;
    for (const auto& b : batches)
        sizes.push_back(static_cast<std::size_t>(std::count(b.begin(), b.end(), '|')));
    return sizes;
}

class ScanLoopTest : public testing_support::ScanLoopFixture<> {
protected:
    // Only key "023" gets text, so the scanned-files label reads "Files Scanned: n" and every
    // other looked-up text is empty. The threat callback records each path it is handed and
    // answers Left every time.
    ScanLoopTest()
    {
        loop_.languageText = [](std::string_view key) { return key == "023" ? "Files Scanned:" : ""; };
        loop_.virus = [this](const std::string& path, const platform::ScannedFile*) {
            virusCalls_.push_back(path);
            return engine::ThreatOutcome::Left;
        };
    }

    // A file with its own content under C:\data; returns its entry.
    std::string file(const std::string& name, const std::string& content = {})
    {
        // The default content includes the name, so each file gets its own digest and stays
        // unknown unless a list names that digest.
        temp_.write("data/" + name, content.empty() ? "content of " + name : content);
        return "c:\\data\\" + name;
    }
    // Writes u0.exe, u1.exe and so on; with no list naming their digests, all of them come out
    // unknown. Calling it again rewrites the same files.
    std::vector<std::string> unknownFiles(int count)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back(file("u" + std::to_string(i) + ".exe"));
        return entries;
    }
    void setLists(const std::string& clean, const std::string& threat)
    {
        lists_.cleanSigs.assign(clean);
        lists_.threatSigs.assign(threat);
    }
    // sourceDetail answers "detail<index>", which shows up in lookup items of sources that carry a
    // detail, for example "detail0" for the first entry.
    void scan(const std::vector<std::string>& entries, ScanSource source = ScanSource::CustomFolder)
    {
        SourceRun run;
        run.source = source;
        run.sourceDetail = [](std::size_t index) { return "detail" + std::to_string(index); };
        loop_.scanlist(run, entries);
    }

    // Paths handed to the threat callback, in call order.
    std::vector<std::string> virusCalls_;
};

}  // namespace

TEST_F(ScanLoopTest, UnknownFilesGoOutInBatchesOfFive)
{
    const std::string clean = file("clean.exe");
    setLists(hexDigest("content of clean.exe"), "");
    // Each case gives the number of unknown files, whether a known-clean file ends the listing,
    // and the batch sizes expected. A clean last entry leaves a part batch held when the loop
    // ends, so it must go out afterwards: 12 unknown files give 5, 5 and then 2.
    struct Case {
        int unknown;
        bool cleanLast;
        std::vector<std::size_t> batches;
    } cases[] = {
        {12, true, {5, 5, 2}},  // the last two after the loop
        {10, false, {5, 5}},    // no empty batch follows
        {7, false, {5, 2}},     // the last entry sends its batch at once
        {0, true, {}},          // nothing unknown, nothing sent
    };
    for (const auto& c : cases) {
        // A new loop per case, so no path counts as already submitted from an earlier case. The
        // shared lookup recorder is emptied instead.
        ScanLoop loop(lists_, view_, lookup_);
        lookup_.batches.clear();
        std::vector<std::string> entries;
        for (int i = 0; i < c.unknown; ++i)
            entries.push_back(file("batch" + std::to_string(c.unknown) + "_" + std::to_string(i) + ".exe"));
        if (c.cleanLast)
            entries.push_back(clean);
        SourceRun run;
        loop.scanlist(run, entries);
        EXPECT_EQ(batchSizes(lookup_.batches), c.batches) << c.unknown << " unknown files";
        // Every entry counts as scanned, the clean one included.
        EXPECT_EQ(loop.counters.filesScanned, static_cast<int>(entries.size()));
    }
}

TEST_F(ScanLoopTest, OfflineEveryUnknownFileCounts)
{
    // Offline, unknown files are not sent but counted at once: seven in folderUnknown, seven in
    // List5 and seven in the Unknown Files label.
    loop_.isOnline = false;
    scan(unknownFiles(7));
    EXPECT_TRUE(lookup_.batches.empty()) << "nothing is sent offline";
    EXPECT_EQ(loop_.counters.folderUnknown, 7);
    EXPECT_EQ(loop_.List5.size(), 7u);
    EXPECT_EQ(view_.labels["Label9"], "Unknown Files: 7");
}

TEST_F(ScanLoopTest, OnlyRecordsAmongTheFirstFiveNamingASubmittedFileCount)
{
    // d and e are the digests of the two unknown files' default contents. D is d in upper case, so
    // the answer's digest must match whatever its case.
    const std::string d = hexDigest("content of u0.exe"), e = hexDigest("content of u1.exe");
    std::string D = d;
    std::transform(D.begin(), D.end(), D.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    struct Case {
        std::string answer;
        std::vector<std::string> unknown;
    } cases[] = {
        // Codes other than 6, empty first fields and digests nobody sent change nothing.
        {"a|x.dll|6:" + d + "|y.dll|1:|z.dll|6:  |w.dll|6:" + d + "|v.dll|6", {d + "|v.dll|6"}},
        {"aaaa|x.dll|6:bbbb|y.dll|6:cccc|z.dll|6", {}},
        // Each submitted file counts once, however often the answer names it.
        {d + "|u0.exe|6:" + d + "|u0.exe|6:" + d + "|u0.exe|6", {d + "|u0.exe|6"}},
        {D + "|u0.exe|6:" + e + "|u1.exe|6", {D + "|u0.exe|6", e + "|u1.exe|6"}},
        // Only the first five records are read.
        {"a|1|6:b|2|6:c|3|6:d|4|6:e|5|6:" + d + "|u0.exe|6", {}},
    };
    // Answers are records split by ':', with '|' fields: digest, file name, code. A record counts
    // only if its code is 6, its digest matches one sent, and it is among the first five. It is
    // kept in List5 as written, for example "d|v.dll|6", which keeps the answer's name rather than
    // u0.exe. Both files are written once and reused by every case.
    const std::vector<std::string> entries = unknownFiles(2);
    for (const auto& c : cases) {
        // Every batch gets the case's text as its answer; c outlives the scan, so capturing it by
        // reference holds.
        lookup_.answer = [&](std::string_view) { return c.answer; };
        // A fresh loop, so List5 and the counters start empty for each case.
        ScanLoop loop(lists_, view_, lookup_);
        loop.scanlist(SourceRun{}, entries);
        EXPECT_EQ(loop.List5, c.unknown) << c.answer;
        EXPECT_EQ(loop.counters.folderUnknown, static_cast<int>(c.unknown.size())) << c.answer;
        EXPECT_TRUE(loop.Text5.empty()) << "the answer is emptied after reading";
    }
}

TEST_F(ScanLoopTest, CancelStopsBeforeTheNextEntryAndSendsThePendingBatch)
{
    // Cancelling at the third pump event leaves two entries scanned. The two unknown files already
    // held still go out as one batch.
    view_.onPump = [this](int count) {
        if (count == 3)
            loop_.cancelRequested = true;
    };
    scan(unknownFiles(6));
    EXPECT_EQ(loop_.counters.filesScanned, 2);
    EXPECT_EQ(batchSizes(lookup_.batches), (std::vector<std::size_t>{2}));
}

TEST_F(ScanLoopTest, PauseHoldsTheLoopUntilResumed)
{
    // Paused at the second entry's events; every event until the resume
    // must find the first entry alone scanned.
    constexpr int kResumeAt = 12;
    std::vector<int> scannedWhilePaused;
    // Pauses at event 2, records filesScanned at each event while paused up to 11, and resumes at
    // 12. Events 3 to 11 give nine records (kResumeAt - 3), each expected to be 1. The loop keeps
    // pumping events while paused, which is how the resume reaches it.
    view_.onPump = [this, &scannedWhilePaused](int count) {
        if (count == 2)
            loop_.paused = true;
        else if (count < kResumeAt && loop_.paused)
            scannedWhilePaused.push_back(loop_.counters.filesScanned);
        else if (count == kResumeAt)
            loop_.paused = false;
    };
    scan(unknownFiles(3));
    EXPECT_EQ(scannedWhilePaused, std::vector<int>(kResumeAt - 3, 1)) << "no entry runs while paused";
    EXPECT_EQ(loop_.counters.filesScanned, 3);
}

TEST_F(ScanLoopTest, HashingThreadsReadNothingAheadWhilePaused)
{
    // Files changed during a pause are read as they are at the resume.
    setLists("", hexDigest("malicious"));
    const std::vector<std::string> entries = unknownFiles(6);
    // Paused before the first entry. At the first event the hook waits 300 ms, rewrites all six
    // files to the threat content and resumes. Six threats are found only if each file is read
    // after the resume.
    loop_.paused = true;
    view_.onPump = [this](int count) {
        if (count != 1)
            return;
        // Threads that ignored the pause would read every file meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < 6; ++i)
            file("u" + std::to_string(i) + ".exe", "malicious");
        loop_.paused = false;
    };
    scan(entries);
    EXPECT_EQ(loop_.counters.folderThreats, 6);
}

TEST_F(ScanLoopTest, ThreatsAreRecordedOncePerListing)
{
    // The threat list has a header line and CRLF endings. The second listing of the same path has
    // spaces around it; the callback receiving bad both times shows the loop trims them.
    const std::string bad = file("Bad.exe", "malicious");
    setLists("", "threats\r\n" + hexDigest("malicious") + "\r\n");
    scan({bad, "  " + bad + " "});

    EXPECT_EQ(virusCalls_, (std::vector<std::string>{bad, bad}));
    ASSERT_EQ(view_.rows.size(), 2u);
    EXPECT_EQ(view_.rows[0].fileName, "Bad.exe");
    EXPECT_EQ(view_.rows[0].path, bad);
    EXPECT_EQ(loop_.view3.size(), 2u);
    EXPECT_EQ(loop_.List7, (std::vector<std::string>{hexDigest("malicious"), hexDigest("malicious")}));
    // List3 records read digest|file name|1 and keep the file name's case.
    EXPECT_EQ(loop_.List3.front(), hexDigest("malicious") + "|Bad.exe|1");
    EXPECT_EQ(loop_.counters.folderThreats, 2);
    EXPECT_EQ(view_.labels["Label10"], "Threats Found : 2");
    EXPECT_EQ(view_.areas[ScanArea::CustomScan], 2);
    // Threats are not submitted to the lookup.
    EXPECT_TRUE(lookup_.batches.empty());
}

TEST_F(ScanLoopTest, RegistryAreaShowsBothRegistrySources)
{
    const std::string bad = file("bad.dll", "malicious");
    setLists("", hexDigest("malicious"));
    std::vector<std::size_t> removed;
    // The Run entry listing sets no onThreat. The class registration listing reports its threat at
    // index 1, the file's position in that listing. Both sources add to the System Registry area.
    SourceRun run;
    run.source = ScanSource::RunEntry;
    loop_.scanlist(run, {bad});
    run.source = ScanSource::ClassRegistration;
    run.onThreat = [&](std::size_t index) { removed.push_back(index); };
    loop_.scanlist(run, {file("other.exe"), bad});
    EXPECT_EQ(loop_.counters.runThreats, 1);
    EXPECT_EQ(loop_.counters.classThreats, 1);
    EXPECT_EQ(view_.areas[ScanArea::SystemRegistry], 2);
    EXPECT_EQ(removed, (std::vector<std::size_t>{1}));
}

TEST_F(ScanLoopTest, AnUnknownPathIsSubmittedOncePerRunOfTheProgram)
{
    // The first listing names u0 twice: both listings are hashed and counted, but only one item
    // per path is sent.
    auto entries = unknownFiles(2);
    scan({entries[0], entries[0], entries[1]});
    EXPECT_EQ(batchSizes(lookup_.batches), (std::vector<std::size_t>{2}));
    EXPECT_EQ(loop_.counters.filesScanned, 3) << "each listing is hashed and counted";

    // After resetForMode, List1 still holds both submitted paths, so scanning them again sends
    // nothing.
    loop_.resetForMode();
    lookup_.batches.clear();
    scan(entries);
    EXPECT_TRUE(lookup_.batches.empty()) << "a batch without items is not sent";
    EXPECT_EQ(loop_.List1.size(), 2u);
}

TEST_F(ScanLoopTest, LookupItemsOfEachSource)
{
    // Items are '<'-separated: file name, company, product, an empty field, size in bytes (5 for
    // "12345"), the path with '&' turned into a space, the digest and "Other". Process and class
    // registration items add the source detail and a one-letter mark, m or c; the folder item has
    // neither.
    const std::string entry = file("x&y.exe", "12345");
    const std::string digest = hexDigest("12345");
    struct Case {
        ScanSource source;
        std::string item;
    } cases[] = {
        {ScanSource::CustomFolder, "x&y.exe<unknown company<unknown product<<5<c:\\data\\x y.exe<" + digest + "<Other"},
        {ScanSource::Process,
         "x&y.exe<unknown company<unknown product<<5<c:\\data\\x y.exe<" + digest + "<Other<detail0<m"},
        {ScanSource::ClassRegistration,
         "x&y.exe<unknown company<unknown product<<5<c:\\data\\x y.exe<" + digest + "<Other<detail0<c"},
    };
    for (const auto& c : cases) {
        // A fresh loop per case; otherwise the path would count as already submitted after the
        // first case.
        ScanLoop loop(lists_, view_, lookup_);
        lookup_.batches.clear();
        SourceRun run;
        run.source = c.source;
        run.sourceDetail = [](std::size_t index) { return "detail" + std::to_string(index); };
        loop.scanlist(run, {entry});
        ASSERT_EQ(lookup_.batches.size(), 1u);
        EXPECT_EQ(lookup_.batches[0], c.item + "|");
    }
}

TEST_F(ScanLoopTest, FilesScannedLabelCountsTheFileBeingChecked)
{
    auto entries = unknownFiles(2);
    for (ScanSource source : {ScanSource::CustomFolder, ScanSource::Process, ScanSource::SystemFolder,
                              ScanSource::RunEntry, ScanSource::ClassRegistration}) {
        // History and counters are reset for each source. The first scanned-files label must read
        // 1 right after Now Checking u0.exe, counting the file being checked.
        view_.labelHistory.clear();
        loop_.counters = {};
        scan(entries, source);
        EXPECT_EQ(view_.labelHistory[0], "Label1=Now Checking u0.exe") << static_cast<int>(source);
        EXPECT_EQ(view_.labelHistory[1], "Label11=Files Scanned: 1") << static_cast<int>(source);
        EXPECT_EQ(view_.labels["Label11"], "Files Scanned: 2") << static_cast<int>(source);
    }
}

TEST_F(ScanLoopTest, OwnAndUnreadableFilesAreCountedButNotLookedUp)
{
    // A missing path and two files with these particular names are each counted as scanned. None
    // of them is sent to the lookup or recorded in List1.
    scan({file("nvlive.exe"), "c:\\data\\missing.exe", file("norvaneantimalware.exe")});
    EXPECT_EQ(loop_.counters.filesScanned, 3);
    EXPECT_TRUE(lookup_.batches.empty());
    EXPECT_TRUE(loop_.List1.items().empty());
}
