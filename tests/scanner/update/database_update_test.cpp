// The database update against the test vendor server on 127.0.0.1, in a
// temporary application folder (drive C:) with its own registry store.

#include "platform/files.h"
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_cache.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"
#include "scanner/update/database_update.h"
#include "scanner/update/server_list.h"
#include "scanner/update/update_journal.h"
#include "support/digest_text.h"
#include "support/enciphered_list.h"
#include "support/plain_list_text.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/vendor_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace update;
using engine::Verdict;
using testing_support::BodyDelivery;
using testing_support::PublishedFile;

namespace {

// Records what the update check shows and lets a test click Cancel at a chosen point.
// cancelRequested answers from cancelled, which setProgress or pump sets once its count reaches
// the chosen number.
class RecordingUpdateView : public UpdateView {
public:
    void setUpdateRunning(bool on) override { running.push_back(on); }
    void setProgress(int percent) override
    {
        progress.push_back(percent);
        // Only a full bar counts: in these tests a progress of 100 marks a piece fetched whole.
        if (percent != 100)
            return;
        if (++fullBars == cancelAtFullBar)
            cancelled = true;
        // onFullBar runs after the cancel check at each full bar, so a test can change the folder
        // while the check is running.
        if (onFullBar)
            onFullBar();
    }
    void pump() override
    {
        // A cancelAtPump of 1 cancels at the first pump, which comes while the server list is
        // being fetched.
        if (++pumps == cancelAtPump)
            cancelled = true;
    }
    bool cancelRequested() const override { return cancelled; }
    void showLastUpdate(std::string_view date) override { lastUpdate = date; }
    void showMessage(UpdateMessage kind, std::string_view text) override
    {
        messages.push_back({kind, std::string(text)});
    }
    void updateinformation() override { ++refreshes; }

    std::vector<bool> running;
    std::vector<int> progress;
    int pumps = 0;
    int cancelAtPump = 0;  // the pump during which Cancel is clicked; 0: never
    int fullBars = 0;
    int cancelAtFullBar = 0;          // the full bar (a piece fetched whole) at which Cancel is clicked; 0: never
    std::function<void()> onFullBar;  // what happens beside the check each time the bar is full
    bool cancelled = false;
    std::string lastUpdate;
    std::vector<std::pair<UpdateMessage, std::string>> messages;
    int refreshes = 0;
};

using testing_support::digestLines;
using testing_support::enciphered;

// Deciphers a list file with the list store the scanner uses. A failure is reported through
// EXPECT_TRUE, and the test goes on with whatever plain holds.
std::string deciphered(const fs::path& file)
{
    std::string plain;
    EXPECT_TRUE(datafiles::makeListStore().DecryptToMemory(platform::toWindowsPath(file), plain).ok());
    return plain;
}

std::string fileText(const fs::path& file)
{
    // Reads the file's bytes unchanged; a file that cannot be opened reads as empty.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> filesOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = fileText(entry.path());
    return files;
}

// Each test starts from an application folder on a temporary C:. It holds enciphered clean and
// threat lists of 40 digest lines each, already loaded into lists, with a fresh registry, a fresh
// vendor server and no list cache.
class UpdateTest : public ::testing::Test {
protected:
    UpdateTest()
    {
        writeList("data.sig", kClean);
        writeList("data2.sig", kThreat);
        // The constructor body runs after every member is built, so temp and both texts exist
        // here. A load that succeeds returns nullopt.
        EXPECT_EQ(datafiles::loadLists("C:", lists), std::nullopt);
    }

    void writeList(const char* name, const std::string& plain) { temp.write(name, enciphered(plain)); }
    void saved(const std::string& text) { temp.write("liveupdate3.txt", text); }
    // The server list is served at /updates3.txt, with status 200 unless a test gives another.
    void serverList(const std::string& text, int status = 200) { server.publish("/updates3.txt", {text, status}); }
    // Publishes a piece under /update/, enciphered the same way the list files are, and sent with
    // a content length unless the test asks otherwise.
    void piece(const std::string& name, const std::string& plain, BodyDelivery delivery = BodyDelivery::WithLength)
    {
        server.publish("/update/" + name, {enciphered(plain), 200, delivery});
    }
    void run(const UpdateLimits& limits = {})
    {
        // The target is rebuilt on every run, so it takes whatever cache pointer the test has set.
        // noticed is passed by reference, and the tests find it true when a list took new text.
        UpdateTarget target{"C:", server.host(), lists, cache, noticed};
        checkForUpdates(view, target, limits);
    }
    // Every piece of either list on the server, each a few digests of its own.
    void publishEveryPiece()
    {
        // Answers every /update/ path with that path's own digests and refuses other paths, so any
        // piece number of either list exists on the server.
        server.publishFrom([](const std::string& path) -> std::optional<PublishedFile> {
            if (!path.starts_with("/update/"))
                return std::nullopt;
            return PublishedFile{enciphered(pieceText(path))};
        });
    }
    // The plain text of a piece publishEveryPiece serves.
    static std::string pieceText(const std::string& path) { return digestLines(path + "-", 3); }
    // Joins the texts of pieces from to to inclusive of one list; the suffix is -datag.zip for the
    // clean list and -datav.zip for the threat list. For example, ("-datag.zip", 1, 2) gives the
    // texts of /update/1-datag.zip and /update/2-datag.zip.
    static std::string piecesText(const char* suffix, long from, long to)
    {
        std::string text;
        for (long n = from; n <= to; ++n)
            text += pieceText("/update/" + std::to_string(n) + suffix);
        return text;
    }
    std::string savedList() const { return fileText(temp.path() / "liveupdate3.txt"); }
    // The server's update requests in the order they were made, without the requests for the
    // server list itself.
    std::vector<std::string> pieceRequests() const
    {
        std::vector<std::string> pieces;
        for (const std::string& path : server.updateRequests())
            if (path != "/updates3.txt")
                pieces.push_back(path);
        return pieces;
    }
    // Every file of the application folder and its bytes.
    std::map<std::string, std::string> folderFiles() const { return filesOf(temp.path()); }
    // An application folder of a table row's own: the fixture's two lists,
    // and the saved list at 12|7.
    void startingFolder(const testing_support::TempFolder& folder) const
    {
        folder.write("data.sig", enciphered(kClean));
        folder.write("data2.sig", enciphered(kThreat));
        folder.write("liveupdate3.txt", "12|7\r\n");
    }
    std::vector<UpdateMessage> messageKinds() const
    {
        std::vector<UpdateMessage> kinds;
        for (const auto& message : view.messages)
            kinds.push_back(message.first);
        return kinds;
    }

    const std::string kClean = digestLines("clean", 40);
    const std::string kThreat = digestLines("threat", 40);
    testing_support::TempFolder temp;
    testing_support::DriveC drive{temp.path()};
    testing_support::TempRegistry registry;
    testing_support::VendorServer server;
    engine::SignatureLists lists;
    // There is no cache unless a test sets one; the cache test points this at its own before
    // running.
    datafiles::ListCache* cache = nullptr;
    bool noticed = false;
    RecordingUpdateView view;
};

TEST_F(UpdateTest, EqualNumbersSayUpToDateAndChangeNothing)
{
    // Numbers read as clean|threat. The saved file ends with CRLF and the server's does not, yet
    // they compare as equal.
    saved("12|7\r\n");
    serverList("12|7");
    const auto before = folderFiles();

    run();

    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].first, UpdateMessage::UpToDate);
    EXPECT_EQ(view.messages[0].second, "Anti Malware databasees are up to date");
    // Only the server list is asked for. No file changes, and no last-update date is stored.
    EXPECT_EQ(server.updateRequests(), std::vector<std::string>{"/updates3.txt"});
    EXPECT_EQ(folderFiles(), before);
    EXPECT_EQ(shell::readSetting(shell::Setting::LastUpdate), "");
    EXPECT_FALSE(noticed);
    // The running flag goes on at the start and off at the end, and the information is refreshed
    // once.
    EXPECT_EQ(view.running, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.refreshes, 1);
}

TEST_F(UpdateTest, NewPiecesAreFetchedInOrderAppendedAndRecorded)
{
    saved("12|7\r\n");
    serverList("14|7");
    const std::string piece13 = digestLines("piece13-", 50);
    const std::string piece14 = digestLines("piece14-", 50);
    piece("13-datag.zip", piece13);
    piece("14-datag.zip", piece14);
    const std::string threatFile = fileText(temp.path() / "data2.sig");
    // The date is read before and after the run, so a run that crosses a day boundary still
    // passes.
    const std::string before = lastUpdateDate();

    run();

    // Clean pieces 13 and 14 follow the saved 12 and are fetched in ascending order. The threat
    // list is at 7 on both sides, so none of its pieces is asked for.
    EXPECT_EQ(pieceRequests(), (std::vector<std::string>{"/update/13-datag.zip", "/update/14-datag.zip"}));
    EXPECT_TRUE(view.messages.empty()) << view.messages[0].second;
    EXPECT_EQ(savedList(), "14|7\r\n");
    const std::string date = shell::readSetting(shell::Setting::LastUpdate);
    EXPECT_TRUE(date == before || date == lastUpdateDate()) << date;
    EXPECT_EQ(view.lastUpdate, date);
    EXPECT_TRUE(noticed);
    // The list file holds the old text, the pieces as they came and one line break.
    EXPECT_EQ(deciphered(temp.path() / "data.sig"), kClean + piece13 + piece14 + "\r\n");
    // The list in memory equals the file, so scans need no reload.
    EXPECT_EQ(lists.cleanSigs.text(), kClean + piece13 + piece14 + "\r\n");
    EXPECT_EQ(fileText(temp.path() / "data2.sig"), threatFile);
    // Scans answer from the new text at once.
    EXPECT_EQ(engine::sigverdict(lists, testing_support::hexDigest("piece14-49")), Verdict::Clean);
    EXPECT_EQ(engine::sigverdict(lists, testing_support::hexDigest("clean0")), Verdict::Clean);
    EXPECT_EQ(engine::sigverdict(lists, testing_support::hexDigest("threat3")), Verdict::Threat);
    // The bar ends full, and the view was pumped while the pieces came in.
    EXPECT_EQ(view.progress.back(), 100);
    EXPECT_GT(view.pumps, 0);
    // Nothing is left beside the lists.
    EXPECT_EQ(folderFiles().size(), 3u);
}

TEST_F(UpdateTest, WithoutASavedListEveryPieceIsFetchedFromTheFirst)
{
    // Without liveupdate3.txt the saved numbers count as 0|0. Clean pieces 1 and 2 come first,
    // then threat piece 1. The saved list is written with CRLF although the server's used LF.
    serverList("2|1\n");
    piece("1-datag.zip", digestLines("g1-", 3));
    piece("2-datag.zip", digestLines("g2-", 3));
    piece("1-datav.zip", digestLines("v1-", 3));

    run();

    EXPECT_EQ(pieceRequests(),
              (std::vector<std::string>{"/update/1-datag.zip", "/update/2-datag.zip", "/update/1-datav.zip"}));
    EXPECT_EQ(savedList(), "2|1\r\n");
    // Threat pieces go into the threat list, so their digests now answer Threat.
    EXPECT_EQ(engine::sigverdict(lists, testing_support::hexDigest("v1-2")), Verdict::Threat);
    EXPECT_EQ(deciphered(temp.path() / "data2.sig"), kThreat + digestLines("v1-", 3) + "\r\n");
}

TEST_F(UpdateTest, AServerBehindTheSavedListChangesNothingAndSaysSo)
{
    struct Case {
        const char* name;
        const char* savedList;
        const char* serverList;
        const char* savedAfter;
        std::vector<std::string> pieces;  // fetched, in order
    };
    // Each list is compared on its own: a list that is behind or equal fetches nothing, and one
    // that is ahead fetches its missing pieces. The saved numbers keep the larger of saved and
    // applied for each list, so 5|5 saved against 2|7 served becomes 5|7.
    const Case cases[] = {
        {"both behind", "5|5\r\n", "2|2", "5|5\r\n", {}},
        {"one behind, one equal", "12|7\r\n", "10|7", "12|7\r\n", {}},
        {"one behind, one ahead", "5|5\r\n", "2|7", "5|7\r\n", {"/update/6-datav.zip", "/update/7-datav.zip"}},
    };
    // Each case gets its own folder, drive, store and server, so no case sees another's files or
    // requests.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        testing_support::DriveC folderDrive{folder.path()};
        testing_support::TempRegistry store;
        testing_support::VendorServer vendor;
        startingFolder(folder);
        folder.write("liveupdate3.txt", c.savedList);
        vendor.publish("/updates3.txt", {c.serverList});
        // Pieces 1 to 7 of both lists exist, so any piece fetched in error would show in the
        // request log.
        for (int n = 1; n <= 7; ++n) {
            vendor.publish("/update/" + std::to_string(n) + "-datag.zip",
                           {enciphered(digestLines("g" + std::to_string(n), 2))});
            vendor.publish("/update/" + std::to_string(n) + "-datav.zip",
                           {enciphered(digestLines("v" + std::to_string(n), 2))});
        }
        engine::SignatureLists caseLists;
        ASSERT_EQ(datafiles::loadLists("C:", caseLists), std::nullopt);
        const std::string cleanFile = fileText(folder.path() / "data.sig");
        const std::string cleanBefore = caseLists.cleanSigs.text();
        RecordingUpdateView caseView;
        bool caseNoticed = false;
        UpdateTarget target{"C:", vendor.host(), caseLists, nullptr, caseNoticed};

        checkForUpdates(caseView, target);

        std::vector<std::string> pieces = vendor.updateRequests();
        // The first request is for the server list; the rest are pieces.
        pieces.erase(pieces.begin());
        EXPECT_EQ(pieces, c.pieces);
        // The clean list, behind on the server, is left as it is.
        EXPECT_EQ(fileText(folder.path() / "data.sig"), cleanFile);
        EXPECT_EQ(caseLists.cleanSigs.text(), cleanBefore);
        EXPECT_EQ(fileText(folder.path() / "liveupdate3.txt"), c.savedAfter);
        ASSERT_EQ(caseView.messages.size(), 1u);
        EXPECT_EQ(caseView.messages[0].first, UpdateMessage::ServerBehind);
        // The message starts with the language's text for this case, falling back to English, and
        // it quotes the numbers the server listed.
        EXPECT_TRUE(caseView.messages[0].second.starts_with(shell::windowTextOrEnglish("332")))
            << caseView.messages[0].second;
        EXPECT_NE(caseView.messages[0].second.find(std::string("Server list: ") + c.serverList), std::string::npos)
            << caseView.messages[0].second;
        // The noticed flag and the last-update date change only in the case where a piece was
        // applied.
        EXPECT_EQ(caseNoticed, !c.pieces.empty());
        EXPECT_EQ(shell::readSetting(shell::Setting::LastUpdate).empty(), c.pieces.empty());
        if (!c.pieces.empty()) {
            EXPECT_EQ(deciphered(folder.path() / "data2.sig"),
                      kThreat + digestLines("v6", 2) + digestLines("v7", 2) + "\r\n");
        }
    }
}

TEST_F(UpdateTest, AServerListOfManyPiecesStopsAtTheLimitsOfOneCheckAndGoesOnNextTime)
{
    struct Case {
        const char* name;
        UpdateLimits limits;
        PieceNumbers applied;  // by each check
        long fetched;          // pieces asked for by each check
    };
    // The plain size of one piece, used below to set a byte limit of ten and a half pieces.
    const std::size_t pieceBytes = pieceText("/update/1-datag.zip").size();
    // The threat list keeps half of the limits while it has pieces to fetch.
    const Case cases[] = {
        {"the pieces of one check", UpdateLimits{}, {500, 500}, 1000},
        {"fewer pieces", UpdateLimits{25, UpdateLimits{}.appendedBytes}, {13, 12}, 25},
        // The piece that would pass a list's bytes is fetched, and not applied.
        {"the bytes appended", UpdateLimits{1000, 10 * pieceBytes + pieceBytes / 2}, {5, 5}, 12},
    };
    // With default limits a check applies 500 pieces of each list, 1000 in all. With 25 pieces,
    // the threat list's half rounds down to 12 and the clean list takes the other 13. With 10.5
    // pieces' worth of bytes, each list's half is 5.25 pieces: 5 are applied, and the sixth is
    // fetched but refused, so 12 pieces are fetched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        testing_support::DriveC folderDrive{folder.path()};
        testing_support::TempRegistry store;
        testing_support::VendorServer vendor;
        folder.write("data.sig", enciphered(kClean));
        folder.write("data2.sig", enciphered(kThreat));
        folder.write("liveupdate3.txt", "0|0\r\n");
        vendor.publish("/updates3.txt", {"10000|10000"});
        vendor.publishFrom([](const std::string& path) -> std::optional<PublishedFile> {
            return PublishedFile{enciphered(pieceText(path))};
        });
        engine::SignatureLists caseLists;
        ASSERT_EQ(datafiles::loadLists("C:", caseLists), std::nullopt);
        bool caseNoticed = false;
        UpdateTarget target{"C:", vendor.host(), caseLists, nullptr, caseNoticed};

        // Two checks in a row over the same target. The second goes on where the first stopped, so
        // after check n each list holds n times its share.
        for (long check = 1; check <= 2; ++check) {
            SCOPED_TRACE("check " + std::to_string(check));
            RecordingUpdateView caseView;
            checkForUpdates(caseView, target, c.limits);

            const PieceNumbers applied{c.applied.clean * check, c.applied.threat * check};
            // Each check asks once for the server list plus its fetched pieces, so the server log
            // grows by 1 + fetched per check.
            EXPECT_EQ(vendor.updateRequests().size(), std::size_t(1 + c.fetched) * check);
            // savedListText renders the applied numbers the way the saved file holds them.
            EXPECT_EQ(fileText(folder.path() / "liveupdate3.txt"), savedListText(applied));
            // Each check appends its pieces and a line break.
            auto expected = [check](const std::string& list, const char* suffix, long each) {
                std::string text = list + piecesText(suffix, 1, each) + "\r\n";
                if (check == 2)
                    text += piecesText(suffix, each + 1, 2 * each) + "\r\n";
                return text;
            };
            const std::string clean = expected(kClean, "-datag.zip", c.applied.clean);
            const std::string threat = expected(kThreat, "-datav.zip", c.applied.threat);
            EXPECT_EQ(deciphered(folder.path() / "data.sig"), clean);
            EXPECT_EQ(caseLists.cleanSigs.text(), clean);
            EXPECT_EQ(deciphered(folder.path() / "data2.sig"), threat);
            EXPECT_EQ(caseLists.threatSigs.text(), threat);
            ASSERT_EQ(caseView.messages.size(), 1u);
            EXPECT_EQ(caseView.messages[0].first, UpdateMessage::NotComplete);
            EXPECT_NE(caseView.messages[0].second.find("One check applies at most"), std::string::npos)
                << caseView.messages[0].second;
        }
        // Neither check leaves a journal or a temporary file beside the three files.
        EXPECT_EQ(filesOf(folder.path()).size(), 3u);
    }
}

TEST_F(UpdateTest, ALongCleanBacklogLeavesTheThreatListItsPieces)
{
    saved("0|0\r\n");
    serverList("10000|3");
    publishEveryPiece();

    run(UpdateLimits{25, UpdateLimits{}.appendedBytes});

    // The threat list needs 3 of its half: the clean list takes the rest.
    EXPECT_EQ(pieceRequests().size(), 25u);
    // The limit of 25 pieces less the threat list's 3 leaves 22 for the clean list, so the saved
    // numbers read 22|3 after 25 requests.
    EXPECT_EQ(savedList(), "22|3\r\n");
    const std::string threat = kThreat + piecesText("-datav.zip", 1, 3) + "\r\n";
    EXPECT_EQ(lists.threatSigs.text(), threat);
    EXPECT_EQ(deciphered(temp.path() / "data2.sig"), threat);
    ASSERT_EQ(messageKinds(), std::vector<UpdateMessage>{UpdateMessage::NotComplete});
    // The message gives the numbers now applied, not those the server listed.
    EXPECT_NE(view.messages[0].second.find("the server lists more. Applied: 22|3."), std::string::npos)
        << view.messages[0].second;
}

TEST_F(UpdateTest, CancelStopsTheCheckKeepingThePiecesAppliedUntilThen)
{
    saved("0|0\r\n");
    serverList("10000|10000");
    publishEveryPiece();
    // The third piece fetched whole, Cancel is clicked: however fast the
    // server, the check stops there.
    view.cancelAtFullBar = 3;

    run();

    // The piece in hand when Cancel was clicked is not applied; those
    // before it are.
    EXPECT_EQ(pieceRequests(),
              (std::vector<std::string>{"/update/1-datag.zip", "/update/2-datag.zip", "/update/3-datag.zip"}));
    // Only pieces 1 and 2 count as applied, so the saved numbers read 2|0. The threat list, whose
    // pieces are asked for after the clean list's, is not reached.
    EXPECT_EQ(savedList(), "2|0\r\n");
    const std::string expected = kClean + piecesText("-datag.zip", 1, 2) + "\r\n";
    EXPECT_EQ(lists.cleanSigs.text(), expected);
    EXPECT_EQ(deciphered(temp.path() / "data.sig"), expected);
    ASSERT_EQ(messageKinds(), std::vector<UpdateMessage>{UpdateMessage::NotComplete});
    EXPECT_NE(view.messages[0].second.find("The check was cancelled. Applied: 2|0."), std::string::npos)
        << view.messages[0].second;
    // A cancelled check still turns the running flag off again.
    EXPECT_EQ(view.running, (std::vector<bool>{true, false}));
}

TEST_F(UpdateTest, CancelWhileTheServerListIsFetchedChangesNothing)
{
    saved("0|0\r\n");
    serverList("10000|10000");
    publishEveryPiece();
    const auto before = folderFiles();
    // Cancel at the first pump, before any piece: the test expects no file change and no message
    // at all.
    view.cancelAtPump = 1;

    run();

    EXPECT_TRUE(pieceRequests().empty());
    EXPECT_EQ(folderFiles(), before);
    EXPECT_TRUE(view.messages.empty()) << view.messages[0].second;
    EXPECT_FALSE(noticed);
}

TEST_F(UpdateTest, APieceWithoutALineBreakIsAppendedDirectly)
{
    // A saved list without a line break still reads as 0|0.
    saved("0|0");
    serverList("2|0");
    const std::string first = testing_support::hexDigest("first");
    const std::string second = testing_support::hexDigest("second");
    // Each piece is a single digest with no line break of its own.
    piece("1-datag.zip", first);
    piece("2-datag.zip", second);

    run();

    EXPECT_EQ(deciphered(temp.path() / "data.sig"), kClean + first + second + "\r\n");
    EXPECT_EQ(engine::sigverdict(lists, second), Verdict::Clean);
    // Run together, the end of one and the start of the next make a digest too.
    EXPECT_EQ(engine::sigverdict(lists, (first + second).substr(16, 32)), Verdict::Clean);
}

TEST_F(UpdateTest, AServerListThatIsNoListRecordsNothing)
{
    struct Case {
        const char* name;
        std::optional<PublishedFile> answer;  // none: the server is down
    };
    // Every failure of the server list gets the same unreachable message and changes nothing. That
    // covers no server, an error status, a body that is not two numbers, a body cut short, and a
    // body of over 70 KiB that starts with valid numbers.
    const Case cases[] = {
        {"server down", std::nullopt},
        {"not found", PublishedFile{"14|7", 404}},
        {"server error", PublishedFile{"14|7", 500}},
        {"garbage", PublishedFile{"garbage"}},
        {"one number", PublishedFile{"14"}},
        {"empty", PublishedFile{""}},
        {"cut short", PublishedFile{"14|7 and a long tail", 200, BodyDelivery::CutShort}},
        {"too large", PublishedFile{"14|7" + std::string(70 * 1024, ' ')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        testing_support::DriveC folderDrive{folder.path()};
        testing_support::TempRegistry store;
        testing_support::VendorServer vendor;
        startingFolder(folder);
        vendor.publish("/update/13-datag.zip", {enciphered(digestLines("13-", 2))});
        vendor.publish("/update/14-datag.zip", {enciphered(digestLines("14-", 2))});
        // The host is taken before stop, so the check still aims at the stopped server's address.
        std::string host = vendor.host();
        if (c.answer)
            vendor.publish("/updates3.txt", *c.answer);
        else
            vendor.stop();
        engine::SignatureLists caseLists;
        ASSERT_EQ(datafiles::loadLists("C:", caseLists), std::nullopt);
        const std::string cleanBefore = caseLists.cleanSigs.text();
        const std::map<std::string, std::string> before = filesOf(folder.path());
        RecordingUpdateView caseView;
        bool caseNoticed = false;
        UpdateTarget target{"C:", host, caseLists, nullptr, caseNoticed};

        checkForUpdates(caseView, target);

        ASSERT_EQ(caseView.messages.size(), 1u);
        EXPECT_EQ(caseView.messages[0].first, UpdateMessage::ServerUnreachable);
        EXPECT_EQ(caseView.messages[0].second, shell::windowTextOrEnglish("330"));
        EXPECT_EQ(filesOf(folder.path()), before);
        EXPECT_EQ(caseLists.cleanSigs.text(), cleanBefore);
        EXPECT_EQ(shell::readSetting(shell::Setting::LastUpdate), "");
        EXPECT_FALSE(caseNoticed);
        EXPECT_EQ(caseView.running, (std::vector<bool>{true, false}));
        // When the server did answer, only the server list was asked for and no piece.
        if (c.answer) {
            EXPECT_EQ(vendor.updateRequests(), std::vector<std::string>{"/updates3.txt"});
        }
    }
}

TEST_F(UpdateTest, AFailingPieceStopsItsListThereAndIsFetchedAgainNextTime)
{
    struct Case {
        const char* name;
        PublishedFile piece14;
    };
    const std::string good14 = digestLines("14-", 5);
    // Ways a single piece can fail: a 404, a body cut short, plain text that was never enciphered,
    // an enciphered body of non-text bytes, and an empty body.
    const Case cases[] = {
        {"not found", PublishedFile{enciphered(good14), 404}},
        {"cut short", PublishedFile{enciphered(good14), 200, BodyDelivery::CutShort}},
        {"does not decipher", PublishedFile{good14}},
        {"deciphers to no text", PublishedFile{enciphered(std::string(64, '\x01'))}},
        {"empty", PublishedFile{""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        testing_support::DriveC folderDrive{folder.path()};
        testing_support::TempRegistry store;
        testing_support::VendorServer vendor;
        startingFolder(folder);
        const std::string good13 = digestLines("13-", 5);
        const std::string good15 = digestLines("15-", 5);
        vendor.publish("/updates3.txt", {"15|8"});
        vendor.publish("/update/13-datag.zip", {enciphered(good13)});
        vendor.publish("/update/14-datag.zip", c.piece14);
        vendor.publish("/update/15-datag.zip", {enciphered(good15)});
        vendor.publish("/update/8-datav.zip", {enciphered(digestLines("8-", 5))});
        engine::SignatureLists caseLists;
        ASSERT_EQ(datafiles::loadLists("C:", caseLists), std::nullopt);
        RecordingUpdateView caseView;
        bool caseNoticed = false;
        UpdateTarget target{"C:", vendor.host(), caseLists, nullptr, caseNoticed};

        checkForUpdates(caseView, target);

        // The clean list stops at the failing piece 14 and never asks for 15, while the threat
        // list still fetches its piece 8.
        EXPECT_EQ(vendor.updateRequests(),
                  (std::vector<std::string>{"/updates3.txt", "/update/13-datag.zip", "/update/14-datag.zip",
                                            "/update/8-datav.zip"}));
        ASSERT_EQ(caseView.messages.size(), 1u);
        EXPECT_EQ(caseView.messages[0].first, UpdateMessage::NotComplete);
        EXPECT_NE(caseView.messages[0].second.find("/update/14-datag.zip"), std::string::npos)
            << caseView.messages[0].second;
        // The saved numbers record what was applied: clean 13 and threat 8.
        EXPECT_EQ(fileText(folder.path() / "liveupdate3.txt"), "13|8\r\n");
        EXPECT_EQ(deciphered(folder.path() / "data.sig"), kClean + good13 + "\r\n");
        EXPECT_EQ(caseLists.cleanSigs.text(), kClean + good13 + "\r\n");
        EXPECT_EQ(engine::sigverdict(caseLists, testing_support::hexDigest("8-4")), Verdict::Threat);
        EXPECT_TRUE(caseNoticed);

        // Mended on the server, the next check goes on from the failed piece.
        vendor.publish("/update/14-datag.zip", {enciphered(good14)});
        RecordingUpdateView nextView;
        checkForUpdates(nextView, target);
        EXPECT_TRUE(nextView.messages.empty());
        EXPECT_EQ(fileText(folder.path() / "liveupdate3.txt"), "15|8\r\n");
        // The next check fetches 14 and 15 and appends them, with their own line break, after the
        // first check's text.
        EXPECT_EQ(deciphered(folder.path() / "data.sig"), kClean + good13 + "\r\n" + good14 + good15 + "\r\n");
    }
}

TEST_F(UpdateTest, ABodyWithoutContentLengthIsReadToItsEnd)
{
    saved("0|0");
    serverList("1|0", 200);
    const std::string large = digestLines("large-", 3000);
    // Sent without a content length, the 3000-line piece must be read until the connection ends.
    piece("1-datag.zip", large, BodyDelivery::WithoutLength);

    run();

    EXPECT_TRUE(view.messages.empty()) << view.messages[0].second;
    EXPECT_EQ(deciphered(temp.path() / "data.sig"), kClean + large + "\r\n");
    EXPECT_EQ(savedList(), "1|0\r\n");
}

TEST_F(UpdateTest, AListFileThatCannotBeReplacedKeepsItsTextInMemoryAndItsNumber)
{
    saved("12|7\r\n");
    serverList("13|8");
    piece("13-datag.zip", digestLines("13-", 2));
    piece("8-datav.zip", digestLines("8-", 2));
    // A second hard link: replacing the file would split them, so it is refused.
    fs::create_hard_link(temp.path() / "data.sig", temp.path() / "data-link.sig");
    const std::string cleanFile = fileText(temp.path() / "data.sig");

    run();

    ASSERT_EQ(messageKinds(), std::vector<UpdateMessage>{UpdateMessage::NotComplete});
    EXPECT_NE(view.messages[0].second.find("data.sig could not be written"), std::string::npos)
        << view.messages[0].second;
    // The clean file keeps its bytes and the clean list in memory keeps its old text, so the new
    // clean digests stay unknown. The threat list was replaced and answers for its piece, and the
    // saved numbers move only for it, to 12|8.
    EXPECT_EQ(fileText(temp.path() / "data.sig"), cleanFile);
    EXPECT_EQ(lists.cleanSigs.text(), kClean);
    EXPECT_EQ(engine::sigverdict(lists, testing_support::hexDigest("13-1")), Verdict::Unknown);
    EXPECT_EQ(engine::sigverdict(lists, testing_support::hexDigest("8-1")), Verdict::Threat);
    EXPECT_EQ(savedList(), "12|8\r\n");
}

TEST_F(UpdateTest, AJournalThatCannotBeWrittenChangesNoListAndCountsNoPieceApplied)
{
    saved("12|7\r\n");
    serverList("13|9");
    piece("13-datag.zip", digestLines("13-", 2));
    piece("8-datav.zip", digestLines("8-", 2));
    const auto before = folderFiles();
    // A folder at the journal's name, made once the check has read the
    // files it starts from: writing the journal fails, even for root.
    view.onFullBar = [this] { fs::create_directories(temp.path() / "liveupdate3.journal"); };

    // A limit of two pieces fetches one clean piece, 13, and one threat piece, 8.
    run(UpdateLimits{2, UpdateLimits{}.appendedBytes});

    ASSERT_EQ(messageKinds(), std::vector<UpdateMessage>{UpdateMessage::NotComplete});
    const std::string& text = view.messages[0].second;
    EXPECT_NE(text.find("liveupdate3.journal could not be written"), std::string::npos) << text;
    // The stop names the numbers the lists hold, not those of the pieces fetched.
    EXPECT_NE(text.find("the server lists more. Applied: 12|7."), std::string::npos) << text;
    // Without a journal, no list is replaced: lists, files and numbers stay at 12|7, and noticed
    // stays false.
    EXPECT_EQ(savedList(), "12|7\r\n");
    EXPECT_EQ(lists.cleanSigs.text(), kClean);
    EXPECT_EQ(lists.threatSigs.text(), kThreat);
    // The stray folder is removed before comparing, so it does not show up as a file.
    fs::remove(temp.path() / "liveupdate3.journal");
    EXPECT_EQ(folderFiles(), before);
    EXPECT_FALSE(noticed);
}

TEST_F(UpdateTest, NumbersNotSavedAfterTheListsWereReplacedAreSavedByTheNextCheck)
{
    saved("12|7\r\n");
    serverList("14|7");
    const std::string piece13 = digestLines("piece13-", 5);
    const std::string piece14 = digestLines("piece14-", 5);
    piece("13-datag.zip", piece13);
    piece("14-datag.zip", piece14);
    // A second hard link: replacing the saved list would split them, so it is refused.
    fs::create_hard_link(temp.path() / "liveupdate3.txt", temp.path() / "saved-link.txt");

    run();

    ASSERT_EQ(messageKinds(), std::vector<UpdateMessage>{UpdateMessage::NotComplete});
    EXPECT_NE(view.messages[0].second.find("liveupdate3.txt could not be written"), std::string::npos)
        << view.messages[0].second;
    // The lists were replaced before saving the numbers failed, so the file holds both pieces
    // while the saved list still reads 12|7.
    EXPECT_EQ(deciphered(temp.path() / "data.sig"), kClean + piece13 + piece14 + "\r\n");
    EXPECT_EQ(savedList(), "12|7\r\n");

    // The link gone, the next check saves what the lists hold and fetches nothing.
    fs::remove(temp.path() / "saved-link.txt");
    view.messages.clear();
    run();

    // pieceRequests counts the server's log across both runs, so its two requests are the first
    // run's; the second run asked for none.
    EXPECT_EQ(pieceRequests().size(), 2u);
    EXPECT_EQ(savedList(), "14|7\r\n");
    EXPECT_EQ(deciphered(temp.path() / "data.sig"), kClean + piece13 + piece14 + "\r\n");
    ASSERT_EQ(messageKinds(), std::vector<UpdateMessage>{UpdateMessage::UpToDate});
    EXPECT_EQ(folderFiles().size(), 3u);
}

TEST_F(UpdateTest, AJournalLeftByAKilledCheckSetsTheNumbersListByList)
{
    // What a check killed between putting the clean list in place and the
    // threat list leaves: the clean list new, the threat list and the saved
    // numbers old, and the journal naming both new files.
    saved("12|7\r\n");
    const std::string newClean = kClean + digestLines("13-", 2) + "\r\n";
    writeList("data.sig", newClean);
    // The journal names the numbers being applied and the digest each new list file should have.
    // Here the clean file matches its digest, and the threat file, still old, does not.
    UpdateJournal journal{{13, 8},
                          {{"data.sig", *platform::sha256(enciphered(newClean))},
                           {"data2.sig", *platform::sha256(enciphered(kThreat + digestLines("8-", 2)))}}};
    temp.write("liveupdate3.journal", journalText(journal));
    serverList("13|8");
    piece("8-datav.zip", digestLines("8-", 2));

    run();

    // Only the clean file matched its digest, so only the clean number moved to 13. Threat piece 8
    // is fetched again, the check ends at 13|8, and the journal is gone.
    EXPECT_EQ(pieceRequests(), std::vector<std::string>{"/update/8-datav.zip"});
    EXPECT_EQ(savedList(), "13|8\r\n");
    EXPECT_EQ(deciphered(temp.path() / "data.sig"), newClean);
    EXPECT_TRUE(view.messages.empty()) << view.messages[0].second;
    EXPECT_FALSE(fs::exists(temp.path() / "liveupdate3.journal"));
}

TEST_F(UpdateTest, AJournalIsReconciledWithASavedListAsLargeAsACheckReads)
{
    // What follows the numbers is ignored, up to the size a check reads.
    saved("12|7\r\n" + std::string(5 * 1024, ' '));
    const std::string newClean = kClean + digestLines("13-", 2) + "\r\n";
    writeList("data.sig", newClean);
    // The journal names the clean file alone; since that file matches, the clean number rises to
    // 13.
    temp.write("liveupdate3.journal",
               journalText(UpdateJournal{{13, 7}, {{"data.sig", *platform::sha256(enciphered(newClean))}}}));
    serverList("13|7");

    run();

    // Reconciled to 13|7, the saved numbers equal the server's, so the check reports up to date.
    ASSERT_EQ(messageKinds(), std::vector<UpdateMessage>{UpdateMessage::UpToDate}) << view.messages[0].second;
    EXPECT_EQ(savedList(), "13|7\r\n");
    EXPECT_FALSE(fs::exists(temp.path() / "liveupdate3.journal"));
}

TEST_F(UpdateTest, AJournalThatIsNoJournalIsRemovedAndReported)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string digest(64, 'a');
    // parseJournal refuses each of these: text that is not numbers followed by lines, a missing
    // final line break, a file other than the two lists, a 63-character digest, upper-case hex,
    // and text after the numbers.
    const Case cases[] = {
        {"garbage", "garbage"},
        {"no line break", "13|8"},
        {"another file", "13|8\r\nsafe.sig " + digest + "\r\n"},
        {"a short digest", "13|8\r\ndata.sig " + digest.substr(1) + "\r\n"},
        {"upper-case digest", "13|8\r\ndata.sig " + std::string(64, 'A') + "\r\n"},
        {"numbers with a tail", "13|8 x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseJournal(c.text), std::nullopt);
    }
    const UpdateJournal journal{{13, 8}, {{"data2.sig", {}}}};
    // A journal whose entry holds an empty digest survives being turned into text and parsed back.
    EXPECT_EQ(parseJournal(journalText(journal)), journal);

    saved("12|7\r\n");
    temp.write("liveupdate3.journal", "13|8\r\ndata.sig garbage\r\n");
    serverList("12|7");

    run();

    EXPECT_FALSE(fs::exists(temp.path() / "liveupdate3.journal"));
    EXPECT_EQ(savedList(), "12|7\r\n");
    // The bad journal is removed and reported in a second message after the up-to-date one, and
    // the saved numbers stay as they were.
    ASSERT_EQ(messageKinds(), (std::vector<UpdateMessage>{UpdateMessage::UpToDate, UpdateMessage::NotComplete}));
    EXPECT_NE(view.messages[1].second.find("liveupdate3.journal was no journal of this program; it was removed."),
              std::string::npos)
        << view.messages[1].second;
}

TEST_F(UpdateTest, ASavedListThatIsNoPlainFileStopsTheCheckBeforeAnyPiece)
{
    // A FIFO takes the saved list's place; opening it for reading would block, so the check must
    // refuse it as something other than a plain file.
    ASSERT_EQ(::mkfifo((temp.path() / "liveupdate3.txt").c_str(), 0600), 0);
    serverList("1|1");
    piece("1-datag.zip", digestLines("1-", 2));

    run();

    ASSERT_EQ(messageKinds(), std::vector<UpdateMessage>{UpdateMessage::NotComplete});
    EXPECT_NE(view.messages[0].second.find("liveupdate3.txt was not read: it is a pipe"), std::string::npos)
        << view.messages[0].second;
    // The check is refused before any piece is fetched, and no date is recorded.
    EXPECT_TRUE(pieceRequests().empty());
    EXPECT_EQ(shell::readSetting(shell::Setting::LastUpdate), "");
}

TEST_F(UpdateTest, AListWhosePaddingCameBackTakesPiecesAndStillLoads)
{
    // 1995 bytes leave 995 after the first chunk: the enciphered file ends
    // on a chunk border and deciphers with its padding after the text.
    std::string plain = digestLines("padded-", 58);
    // 58 digest lines padded with blanks to exactly 1995 plain bytes.
    plain += std::string(1995 - plain.size(), ' ');
    writeList("data.sig", plain);
    ASSERT_EQ(datafiles::loadLists("C:", lists), std::nullopt);
    // Once loaded, the text is 2000 bytes: the 1995 written plus the 5 bytes of padding that come
    // back.
    ASSERT_EQ(lists.cleanSigs.text().size(), 2000u);
    serverList("1|0");
    const std::string added = digestLines("after-padding-", 2);
    piece("1-datag.zip", added);

    run();

    EXPECT_TRUE(view.messages.empty()) << view.messages[0].second;
    engine::SignatureLists reloaded;
    EXPECT_EQ(datafiles::loadLists("C:", reloaded), std::nullopt);
    // The reloaded text is the padded text plus the piece and a line break; the 5 bytes of padding
    // are gone.
    EXPECT_EQ(reloaded.cleanSigs.text(), plain + added + "\r\n");
    EXPECT_EQ(engine::sigverdict(reloaded, testing_support::hexDigest("after-padding-1")), Verdict::Clean);
}

TEST_F(UpdateTest, TheListCacheAnswersForTheUpdatedFilesOnly)
{
    testing_support::TempFolder cacheFolder;
    datafiles::ListCache listCache(platform::toWindowsPath(cacheFolder.path()));
    // Set before run, so the target carries this cache.
    cache = &listCache;
    const auto digestOf = [this](const char* name) { return *platform::sha256(fileText(temp.path() / name)); };
    const auto oldDigest = digestOf("data.sig");
    saved("0|0");
    serverList("1|0");
    const std::string added = digestLines("cached-", 20);
    piece("1-datag.zip", added);

    run();
    // Waits for the cache before asking it, so the load below sees what the update stored.
    listCache.wait();

    // Entries are keyed by path and file digest: the new file's digest finds the new text, and the
    // old digest finds nothing.
    auto cached = listCache.load("C:\\data.sig", digestOf("data.sig"));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->text(), deciphered(temp.path() / "data.sig"));
    EXPECT_TRUE(cached->contains(testing_support::hexDigest("cached-19")));
    EXPECT_FALSE(listCache.load("C:\\data.sig", oldDigest).has_value());
}

TEST_F(UpdateTest, AListFileReplacedSinceItWasReadIsWrittenWholeFromTheListInMemory)
{
    // Long enough that its whole chunks would be kept, were the file unchanged.
    const std::string longer = kClean + digestLines("more-clean", 200);
    writeList("data.sig", longer);
    ASSERT_EQ(datafiles::loadLists("C:", lists), std::nullopt);
    // The file now holds a different list from the one in memory.
    writeList("data.sig", digestLines("another list", 300));
    saved("0|0");
    serverList("1|0");
    const std::string added = digestLines("added-", 4);
    piece("1-datag.zip", added);

    run();

    EXPECT_TRUE(view.messages.empty()) << view.messages[0].second;
    // The file written is the list in memory plus the piece, not the file's current text.
    EXPECT_EQ(deciphered(temp.path() / "data.sig"), longer + added + "\r\n");
    EXPECT_EQ(lists.cleanSigs.text(), longer + added + "\r\n");
}

TEST_F(UpdateTest, UpdatesOneAfterAnotherKeepTheFilesAndListsAlike)
{
    writeList("data.sig", kClean + digestLines("more-clean", 200));
    ASSERT_EQ(datafiles::loadLists("C:", lists), std::nullopt);
    saved("0|0");
    for (int number = 1; number <= 3; ++number) {
        serverList(std::to_string(number) + "|0");
        // Each round serves one more clean piece, larger each time, so file and memory are
        // compared after growths of different sizes.
        piece(std::to_string(number) + "-datag.zip", digestLines("round" + std::to_string(number), 30 * number));
        run();
        EXPECT_EQ(deciphered(temp.path() / "data.sig"), lists.cleanSigs.text()) << number;
    }
    EXPECT_TRUE(view.messages.empty()) << view.messages[0].second;
    // The last line of round 3's 90 lines answers Clean, so all three rounds ended up in the list.
    EXPECT_EQ(engine::sigverdict(lists, testing_support::hexDigest("round389")), Verdict::Clean);
}

}  // namespace
