/*
 * Runs the scan loop against a local vendor server to check which items are sent for lookup and
 * which answers are counted as unknown files. The fixture maps a temporary folder as drive C and
 * points the vendor host at the server through the environment. scan() builds a fresh lookup and
 * loop for every run. The server records each request, batch and verdict, and the tests compare
 * these with items built from the same file digests. Standalone tests cover the machine id and the
 * two URL builders.
 */
#include "scanner/engine/folder_scans.h"
#include "scanner/engine/scan_loop.h"
#include "scanner/engine/vendor_lookup.h"
#include "support/recording_view.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/vendor_server.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;
using namespace std::chrono_literals;
using testing_support::DriveC;
using testing_support::RecordingView;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;
using testing_support::VendorServer;

namespace {

// This is the id machineId gives for serial 0xA1B2C3D4 in the MachineId table, and it ends every
// lookup URL as sn=.
const std::string kMachineId = "1582119980";

// Only ASCII A-Z are lowered and every other byte stays as it is, so digests compare with the
// lower-case ones in batches and verdicts.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// A scan of files under C: against the test vendor server.
class VendorLookupTest : public ::testing::Test {
protected:
    // server_ and temp_ are declared before host_ and drive_, and members are built in declaration
    // order, so the server's host and the folder's path already exist here.
    VendorLookupTest() : drive_(temp_.path()), host_("NORVANE_VENDOR_HOST", server_.host()) {}

    // Writes a file under C:\data and returns its entry.
    std::string file(const std::string& name, const std::string& content)
    {
        temp_.write("data/" + name, content);
        return "c:\\data\\" + name;
    }
    // The digest the scanner's own function computes for the file, lowered so it matches the
    // digest field of sent items.
    std::string digestOf(const std::string& entry) { return lowered(GetFileMD5HashCode(entry, 1024)); }
    // The lookup item of a file without version fields, as the folder scans send it.
    std::string itemOf(const std::string& entry, const std::string& name, std::size_t length)
    {
        // The fields are separated by '<': name, the two fixed company and product texts, an empty
        // version, the length in bytes, the entry, the digest and "Other".
        return name + "<unknown company<unknown product<<" + std::to_string(length) + "<" + entry + "<"
            + digestOf(entry) + "<Other";
    }

    // Runs one source through the loop with the vendor's lookup service,
    // the connectivity test first as a scan mode makes it.
    ScanLoop& scan(const std::vector<std::string>& entries, ScanSource source = ScanSource::CustomFolder,
                   LookupTimeouts timeouts = {})
    {
        // The old loop refers to the old lookup, so it is destroyed first; replacing lookup_ while
        // it lived would leave it holding a reference to a destroyed object.
        loop_.reset();
        lookup_ = std::make_unique<VendorLookup>(platform::vendorHost(), kMachineId, timeouts);
        loop_ = std::make_unique<ScanLoop>(lists_, view_, *lookup_);
        // With false, an offline result shows the user a message; with true, as in the offline
        // test, no message is shown.
        loop_->testConnection(false);
        SourceRun run;
        run.source = source;
        loop_->scanlist(run, entries);
        return *loop_;
    }
    // Only lookup requests are kept; the connectivity test's request for "/" is left out.
    std::vector<std::string> lookupTargets() const
    {
        std::vector<std::string> targets;
        for (const auto& request : server_.requests())
            if (request.decodedTarget.starts_with("/prox.asp"))
                targets.push_back(request.decodedTarget);
        return targets;
    }

    // Members are destroyed in reverse order, so loop_ goes before the lookup it refers to, and
    // the server outlives both.
    VendorServer server_;
    TempFolder temp_;
    DriveC drive_;
    ScopedEnvironment host_;
    SignatureLists lists_;
    RecordingView view_;
    std::unique_ptr<VendorLookup> lookup_;
    std::unique_ptr<ScanLoop> loop_;
};

}  // namespace

// Each serial is read as a signed 32-bit number and the id is its magnitude: 0xA1B2C3D4 is
// -1582119980, giving "1582119980", and 0xFFFFFFFF is -1, giving "1". 0x80000000 and an unreadable
// serial both give "0".
TEST(MachineId, IsTheUnsignedValueOfTheSignedSerial)
{
    struct Case {
        std::optional<std::uint32_t> serial;
        const char* id;
    } cases[] = {
        {0xFFFFFFFF, "1"},   {0xA1B2C3D4, "1582119980"}, {0x12345678, "305419896"},
        {0x80000000, "0"},   {0x7FFFFFFF, "2147483647"}, {0, "0"},
        {std::nullopt, "0"},  // unreadable
    };
    for (const auto& c : cases)
        EXPECT_EQ(machineId([&](std::string_view) { return c.serial; }), c.id) << c.id;
}

// The drive root comes from the Windows folder named in the environment, so "E:\\WINNT" asks for
// the serial of "E:\\".
TEST(MachineId, ReadsTheVolumeOfTheWindowsFolder)
{
    ScopedEnvironment windows("NORVANE_WINDIR", "E:\\WINNT");
    std::string asked;
    machineId([&](std::string_view root) {
        asked = root;
        return std::optional<std::uint32_t>();
    });
    EXPECT_EQ(asked, "E:\\");
}

// The batch goes into files= without encoding, and only the registered sign is dropped. In valid
// UTF-8 that is the pair C2 AE; otherwise it is the single byte AE, so an AE after D0 stays, and
// so does a C2 in a non-UTF-8 batch.
TEST(LookupUrl, PutsTheBatchInUnchangedButForTheRegisteredSign)
{
    struct Case {
        std::string batch;
        std::string files;
    } cases[] = {
        {"", ""},
        {"a b<c&d<C:\\x\\y.exe<%41|", "a b<c&d<C:\\x\\y.exe<%41|"},
        {"Setup\xC2\xAE.exe<Acme|", "Setup.exe<Acme|"},  // UTF-8 file name
        {"x.dll<Acme\xAE Tools|", "x.dll<Acme Tools|"},  // ANSI version field
        // In valid UTF-8 a lone AE is part of a letter (D0 AE is a Cyrillic one).
        {"\xD0\xAE\xD0\xBB\xD1\x8F.exe<Acme\xC2\xAE|", "\xD0\xAE\xD0\xBB\xD1\x8F.exe<Acme|"},
        // Not UTF-8: only the byte AE goes; C2 is a letter of the ANSI page.
        {"\xC9t\xE9\xC2\xAE.exe<x|", "\xC9t\xE9\xC2.exe<x|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookupurl("vendor:8080", c.batch, "7"),
                  "http://vendor:8080/prox.asp?files=" + c.files + "&p=5&s=2&sn=7")
            << c.batch;
}

TEST(DetailsUrl, NamesThePageAfterFileAndDigest)
{
    ScopedEnvironment host("NORVANE_VENDOR_HOST", "127.0.0.1:8080");
    EXPECT_EQ(detailsurl("Setup,1.exe", "d41d8cd98f00b204e9800998ecf8427e"),
              "http://127.0.0.1:8080/md/d/setup1.exed41d8cd98f00b204e9800998ecf8427e.html");
    EXPECT_EQ(detailsurl("a\\b/c:d?e~f,G.DLL", " E9AB", "h"), "http://h/md/e/abcdefg.dll e9ab.html");
    EXPECT_EQ(detailsurl("x.exe", "", "h"), "http://h/md//x.exe.html");
}

TEST_F(VendorLookupTest, TwoItemSystemFolderBatchIsRequestedAsBuilt)
{
    temp_.write("WINDOWS/a.exe", "first");
    temp_.write("WINDOWS/b.dll", "second!");
    const std::string a = "c:\\windows\\a.exe", b = "c:\\windows\\b.dll";

    // Both entries fit into one batch, which is sent when the last entry is reached.
    scan({a, b}, ScanSource::SystemFolder);

    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u) << "the last entry sent its batch; no empty batch follows";
    EXPECT_EQ(requests[0].decodedTarget, "/");
    for (const auto& request : requests)
        EXPECT_EQ(request.method, "GET");
    // Items are joined by '|', each ending with one. The lengths 5 and 7 are the byte counts of
    // "first" and "second!".
    EXPECT_EQ(requests[1].decodedTarget,
              "/prox.asp?files=a.exe<unknown company<unknown product<<5<c:\\windows\\a.exe<" + digestOf(a) + "<Other|"
                  + itemOf(b, "b.dll", 7) + "|&p=5&s=2&sn=1582119980");
}

TEST_F(VendorLookupTest, RegisteredSignLeavesTheFileNameButNotTheDigest)
{
    // The sign is gone from both the name and the path in the batch, but the digest is of the file
    // as written, so the verdict '6' set for that digest still reaches this file; "registered" is
    // 10 bytes, the length field.
    const std::string entry = file("Tool\xC2\xAE.exe", "registered");
    server_.setVerdict(digestOf(entry), '6');

    ScanLoop& loop = scan({entry});

    ASSERT_EQ(server_.batches().size(), 1u);
    EXPECT_EQ(server_.batches()[0],
              "Tool.exe<unknown company<unknown product<<10<c:\\data\\Tool.exe<" + digestOf(entry) + "<Other|");
    EXPECT_EQ(loop.counters.folderUnknown, 1);
}

TEST_F(VendorLookupTest, OnlyUnknownRecordsAmongTheFirstFiveCount)
{
    const std::string entry = file("x.dll", "x");
    const std::string d = digestOf(entry);
    // Seven records about files nobody sent, then the same with this file's
    // record third and sixth.
    std::string seven, sevenWithOurs;
    // Records are digest|name|verdict, joined by ':', and each foreign digest is 32 copies of one
    // letter.
    for (char c = 'a'; c < 'h'; ++c) {
        const std::string separator = c == 'a' ? "" : ":";
        seven += separator + std::string(32, c) + "|x.dll|6";
        sevenWithOurs += separator + (c == 'c' || c == 'f' ? d : std::string(32, c)) + "|x.dll|6";
    }
    struct Case {
        std::string body;
        int status;
        int unknown;
    } cases[] = {
        {d + "|x.dll|6", 200, 1},
        {d + "|x.dll|1", 200, 0},
        {"|x.dll|6", 200, 0},
        {"   |x.dll|6", 200, 0},
        {seven, 200, 0},
        {sevenWithOurs, 200, 1},
        {"", 200, 0},
        {d + "|x.dll|6", 500, 0},  // an error page is no answer
    };
    for (const auto& c : cases) {
        server_.setLookupBody(c.body, c.status);
        // scan() builds a new loop, so each case starts from zero counters.
        EXPECT_EQ(scan({entry}).counters.folderUnknown, c.unknown) << c.body << " " << c.status;
    }
}

// Only a 404 for "/", or no server at all, means offline; 200, 500 and 302 all count as connected.
TEST_F(VendorLookupTest, ConnectivityFollowsTheRootPage)
{
    struct Case {
        int rootStatus;
        bool online;
    } cases[] = {{200, true}, {404, false}, {500, true}, {302, true}};
    for (const auto& c : cases) {
        server_.setRootStatus(c.rootStatus);
        EXPECT_EQ(VendorLookup(server_.host(), kMachineId).isconnected(), c.online) << c.rootStatus;
    }
    VendorServer down;
    std::string downHost = down.host();
    down.stop();
    EXPECT_FALSE(VendorLookup(downHost, kMachineId).isconnected());

    // A root page that never ends: the status answers, the page is not read.
    VendorServer endless;
    endless.answerEndlessly();
    EXPECT_TRUE(VendorLookup(endless.host(), kMachineId).isconnected());
    // 16u << 20 is 16 MiB, the most the endless page may have sent before the check gives up on
    // it.
    EXPECT_LT(endless.endlessBytesSent(), 16u << 20);
}

TEST_F(VendorLookupTest, AnAnswerFromAnotherServerNeverCounts)
{
    const std::string entry = file("x.dll", "x");
    VendorServer elsewhere;
    elsewhere.setVerdict(digestOf(entry), '6');
    // The vendor server answers lookups with a redirect to another host. That host holds a verdict
    // for the file but is never asked, so nothing counts.
    server_.redirectLookupsTo(elsewhere.host());
    EXPECT_EQ(scan({entry}).counters.folderUnknown, 0);
    EXPECT_TRUE(elsewhere.requests().empty());

    server_.setVerdict(digestOf(entry), '6');
    server_.redirectLookupsTo(server_.host());
    EXPECT_EQ(scan({entry}).counters.folderUnknown, 1) << "a redirect on the same server is followed";
}

TEST_F(VendorLookupTest, OfflineEveryFileCountsAndTheUserIsToldOncePerMode)
{
    std::vector<std::string> folder{file("a.exe", "a"), file("b.exe", "b"), file("c.exe", "c")};
    std::vector<std::string> run{file("d.exe", "d"), file("e.exe", "e")};
    server_.setRootStatus(404);
    VendorServer down;
    const std::string downHost = down.host();
    down.stop();

    // Two ways of being offline are checked: a host nobody listens on, and a server whose root
    // page answers 404.
    for (const std::string& host : {downHost, server_.host()}) {
        VendorLookup lookup(host, kMachineId);
        RecordingView view;
        ScanLoop loop(lists_, view, lookup);
        SourceRun source;

        // A mode with two sources.
        loop.testConnection(false);
        source.source = ScanSource::SystemFolder;
        loop.scanlist(source, folder);
        source.source = ScanSource::RunEntry;
        loop.scanlist(source, run);

        // One message covers both sources of the mode. Every file counts as unknown because none
        // could be looked up: 3 in the folder counter and 2 in the run counter.
        EXPECT_FALSE(loop.isOnline) << host;
        EXPECT_EQ(
            view.messages,
            (std::vector<std::string>{"No internet connection: To get best scan results you need to be connected to "
                                      "internet so we could communicate with our server"}));
        EXPECT_EQ(loop.counters.folderUnknown, 3) << host;
        EXPECT_EQ(loop.counters.runUnknown, 2) << host;

        // The scheduler's scans go on without the message.
        loop.testConnection(true);
        EXPECT_FALSE(loop.isOnline);
        EXPECT_EQ(view.messages.size(), 1u);
    }
    EXPECT_TRUE(lookupTargets().empty()) << "nothing is sent offline";
}

TEST_F(VendorLookupTest, SlowServerGivesNoAnswerAndTheScanGoesOn)
{
    std::vector<std::string> entries;
    for (char name = 'a'; name < 'g'; ++name)
        entries.push_back(file(std::string(1, name) + ".exe", std::string(1, name)));
    server_.setVerdict(digestOf(entries[0]), '6');
    // Answers are held and each batch may wait 200 ms, so neither batch gets an answer: the
    // verdict for the first file never counts, yet both batches are sent and all six files are
    // scanned.
    server_.holdLookupAnswers();

    LookupTimeouts timeouts;
    timeouts.batchRequest = 200ms;
    ScanLoop& loop = scan(entries, ScanSource::CustomFolder, timeouts);

    EXPECT_TRUE(loop.isOnline);
    EXPECT_EQ(loop.counters.filesScanned, 6);
    EXPECT_EQ(loop.counters.folderUnknown, 0);
    EXPECT_EQ(lookupTargets().size(), 2u) << "both batches were tried";
}

TEST_F(VendorLookupTest, FolderScanCountsExactlyTheFilesTheServerNames)
{
    std::vector<std::string> unknown;
    for (int i = 0; i < 6; ++i)
        unknown.push_back(file("u" + std::to_string(i) + ".exe", "unknown " + std::to_string(i)));
    // A digest on the clean list or the threat list keeps the file out of the batches; bad.exe is
    // counted as a threat instead.
    lists_.cleanSigs.assign(digestOf(file("clean.exe", "clean")));
    lists_.threatSigs.assign(digestOf(file("bad.exe", "bad")));
    // u0, u3 and u5 get verdict 6 and u4 gets 1, which names it without making it unknown; u1 and
    // u2 get no record.
    for (int i : {0, 3, 5})
        server_.setVerdict(digestOf(unknown[i]), '6');
    server_.setVerdict(digestOf(unknown[4]), '1');

    VendorLookup lookup(platform::vendorHost(), kMachineId);
    ScanLoop loop(lists_, view_, lookup);
    FolderScans scans(loop, view_);
    loop.testConnection(false);
    scans.customscan("C:\\Data");

    // Listed as bad.exe, clean.exe, u0.exe ... u5.exe.
    std::string first;
    for (int i = 0; i < 5; ++i)
        first += itemOf(unknown[i], "u" + std::to_string(i) + ".exe", 9) + "|";
    EXPECT_EQ(server_.batches(), (std::vector<std::string>{first, itemOf(unknown[5], "u5.exe", 9) + "|"}));
    // List5 keeps the server's records of verdict 6, in the order the files were sent.
    EXPECT_EQ(loop.List5,
              (std::vector<std::string>{digestOf(unknown[0]) + "|u0.exe|6", digestOf(unknown[3]) + "|u3.exe|6",
                                        digestOf(unknown[5]) + "|u5.exe|6"}));
    // The 8 files are the six u files, clean.exe and bad.exe.
    EXPECT_EQ(loop.counters.filesScanned, 8);
    EXPECT_EQ(loop.counters.folderThreats, 1);
    EXPECT_EQ(loop.counters.folderUnknown, 3);
    EXPECT_EQ(view_.labels["Label9"], "Unknown Files: 3");
    EXPECT_TRUE(view_.messages.empty());
}
