// A whole LiveUpdate run without windows, against a real nginx serving a
// vendor tree (inventory, catalogue, tools, lists) and the real FTP server:
// the catalogue check, the selection's totals, the download loop, the
// installation of each kind of file, the inventory rewrite and the product
// version check. The application folder is the test's own.

#include "nvlive/downloader.h"
#include "nvlive/tool_install.h"
#include "nvlive/update_run.h"
#include "platform/files.h"
#include "scanner/datafiles/list_store.h"

#include "support/child_process.h"
#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/qt_event_loop.h"
#include "support/random_bytes.h"
#include "support/recording_download_view.h"
#include "support/recording_update_view.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <fstream>

namespace nvlive {
namespace {

namespace fs = std::filesystem;
using testing_support::contentOf;
using testing_support::digestLines;
using testing_support::folderNames;
using testing_support::randomBytes;

// Both texts are compared exactly against what the run shows, so their wording, spelling included,
// must match the run character for character.
constexpr std::string_view kFinished = "Finished Updating Your Software";
constexpr std::string_view kUpToDate = "There is no updates your software is up-to-date";

// A product record newer than any build, so that every download is
// followed by a question (answered No unless a test queues Yes).
std::string newerProductRecord(const std::string& location = "http://127.0.0.1:1/setup.exe",
                               const std::string& name = "setup.exe", std::size_t size = 100)
{
    // The record has seven CR LF lines. The first three are version numbers, which the product
    // test shows as 99.0.0. A fourth field follows, then the location, the file name and the size
    // in bytes. The default location on port 1 is only contacted when a test queues a Yes answer.
    return "99\r\n0\r\n0\r\nunused\r\n" + location + "\r\n" + name + "\r\n" + std::to_string(size) + "\r\n";
}

// Each test gets a temporary registry and a temporary root holding its own "app" folder.
// NORVANE_APP_DIR points at that folder and NORVANE_VENDOR_HOST at a local nginx. The run reports
// to a recording update view and downloads through a Downloader bound to a recording download
// view. check() builds a fresh UpdateRun on those shared views, and the download view's end
// callback feeds each transfer's outcome back into that run.
class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without nginx there is no server to talk to, so the whole test is skipped rather than
        // failed.
        if (!testing_support::NginxServer::available())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps)";
        testing_support::ensureCoreApplication();
        nginx_ = std::make_unique<testing_support::NginxServer>();
        ASSERT_TRUE(nginx_->running());
        // The vendor host can only be set after nginx has started, because the port is known only
        // from the running server.
        vendor_ = std::make_unique<testing_support::ScopedEnvironment>("NORVANE_VENDOR_HOST",
                                                                       "127.0.0.1:" + std::to_string(nginx_->port()));
        // As the window does: the end of a transfer comes with what the user was told of it.
        downloadView_.onEnded = [this](TransferOutcome outcome) {
            // messagesSeen_ records how many download messages were already passed on. An ending
            // therefore carries the latest message only if a new one appeared since the last
            // ending, and an empty text otherwise. For example, with two messages after the first
            // transfer, the first ending passes the last text and sets the count to 2. A second
            // transfer that shows nothing then passes "".
            const auto& shown = downloadView_.messages;
            run_->transferEnded(outcome, shown.size() > messagesSeen_ ? shown.back().text : std::string{});
            messagesSeen_ = shown.size();
        };
        // Version 99 is newer than any build, so by default every test meets the product question.
        // Tests that must not meet it remove cup.txt.
        writeApp("cup.txt", newerProductRecord());
    }

    void writeApp(const std::string& name, std::string_view content) const
    {
        // Binary mode writes CR LF exactly as given, and an existing file is truncated.
        std::ofstream(app_ / name, std::ios::binary) << content;
    }
    std::string app(const std::string& name) const { return contentOf(app_ / name); }

    // A catalogue line for a file served under /files/.
    std::string line(const std::string& version, const std::string& exe, std::string_view content,
                     const std::string& toolName) const
    {
        // The content is served under the tool name, not the exe name, so
        // requestsFor("/files/<tool>") counts the fetches of one item.
        nginx_->serve("files/" + toolName, content);
        // The fields are version, URL, file name, size in bytes, "x", tool name and description.
        // For example, line("2.0", "a.exe", "ab", "A") gives "2.0,<url>/files/A,a.exe,2,x,A,About
        // A".
        return version + "," + nginx_->url("/files/" + toolName) + "," + exe + "," + std::to_string(content.size())
            + ",x," + toolName + ",About " + toolName + "\r\n";
    }

    // Starts the program and checks the catalogue.
    void check(const std::string& inventory, const std::string& catalogue)
    {
        // An empty inventory writes nothing, leaving any stored file in place, or leaving the run
        // to fetch one from the server.
        if (!inventory.empty())
            writeApp("liveupdate.txt", inventory);
        nginx_->serve("updates.txt", catalogue);
        // Each call makes a new run on the same view_, which is not cleared here. Looping tests
        // reset view_ themselves before calling check.
        run_ = std::make_unique<UpdateRun>(view_, downloader_);
        // load() runs before checkForUpdates(), which compares the catalogue with what load read.
        run_->load();
        run_->checkForUpdates();
    }

    // "Start Downloading", then waits for the closing page or the end of the program.
    void downloadTicked()
    {
        run_->startDownloading();
        // The wait needs both conditions: the closing page alone ends it only once downloading()
        // is false, or the view reports that the program ended.
        ASSERT_TRUE(testing_support::runEventsUntil(
            [&] { return view_.ended || (view_.page() == UpdatePage::Closing && !run_->downloading()); }));
    }

    std::vector<std::string> offeredNames() const
    {
        std::vector<std::string> names;
        for (const CatalogueItem& item : view_.offered)
            names.push_back(item.toolName);
        return names;
    }

    std::size_t requestsFor(std::string_view path) const
    {
        std::size_t count = 0;
        // This is a substring match on each log entry. For example, "/files/Item" counts the
        // fetches of every tool whose name starts with "Item".
        for (const std::string& entry : nginx_->accessLog())
            count += entry.find(path) != std::string::npos;
        return count;
    }

    // Names in the application folder that a download left behind.
    std::vector<std::string> temporaryFiles() const
    {
        std::vector<std::string> names;
        for (const std::string& name : folderNames(app_))
            if (name.find("tmp") != std::string::npos && name.find(" _") != std::string::npos)
                names.push_back(name);
        return names;
    }

    std::size_t questions() const
    {
        std::size_t count = 0;
        for (const auto& message : view_.messages)
            count += message.buttons == UpdateMessage::Buttons::YesNo;
        return count;
    }

    // An enciphered list holding text, as the scanner reads it.
    std::string encipheredList(std::string_view plain) const
    {
        // The scratch files sit in the root, not in the app folder, and are removed afterwards.
        // This leaves the root holding only "app", as the refused-names test checks.
        const fs::path source = root_.path() / "plain.txt";
        const fs::path packed = root_.path() / "packed.sig";
        std::ofstream(source, std::ios::binary) << plain;
        // A failed encipher is reported here; the test still goes on with whatever bytes were
        // written.
        EXPECT_TRUE(datafiles::makeListStore()
                        .EncryptToDestFile(platform::toWindowsPath(source), platform::toWindowsPath(packed))
                        .ok());
        const std::string bytes = contentOf(packed);
        fs::remove(source);
        fs::remove(packed);
        return bytes;
    }

    testing_support::TempRegistry registry_;
    testing_support::TempFolder root_;
    // Members initialise in declaration order. root_ must exist before this lambda creates "app"
    // in it, and appDir_ below reads app_, so reordering these fields would use an empty path.
    fs::path app_ = [this] {
        fs::create_directory(root_.path() / "app");
        return root_.path() / "app";
    }();
    testing_support::ScopedEnvironment appDir_{"NORVANE_APP_DIR", app_.string()};
    std::unique_ptr<testing_support::NginxServer> nginx_;
    std::unique_ptr<testing_support::ScopedEnvironment> vendor_;
    testing_support::RecordingDownloadView downloadView_;
    std::size_t messagesSeen_ = 0;
    // downloader_ keeps a reference to downloadView_, which is declared before it. run_ is
    // declared last, so it is destroyed first, before the views and downloader it uses.
    Downloader downloader_{downloadView_};
    testing_support::RecordingUpdateView view_;
    std::unique_ptr<UpdateRun> run_;
};

TEST_F(UpdateRunTest, TheCatalogueOffersWhatIsNewerByTextComparison)
{
    // The last line ends in CR LF; 1.10 is lower than 1.9, 2.0 higher than 10.0.
    check("1.9,old.exe\r\n10.0,big.exe\r\n",
          line("1.10", "old.exe", "o", "Old") + line("2.0", "big.exe", "b", "Big")
              + line("0.1", "new.exe", "n", "New"));
    // The comparison works on text. "1.10" against "1.9" differs at the third character and '1' <
    // '9', so Old is not offered. "2.0" against "10.0" has '2' > '1', so Big is offered. New has
    // no inventory line, so it is offered despite its low 0.1.
    EXPECT_EQ(offeredNames(), (std::vector<std::string>{"Big", "New"}));
    EXPECT_EQ(view_.page(), UpdatePage::List);
    // The view goes through both statuses in order, and the animation is off again by the end.
    EXPECT_EQ(view_.checkingStatus,
              (std::vector<std::string>{"downloading update list...", "Extracting and checking updates..."}));
    EXPECT_FALSE(view_.animation);
    EXPECT_TRUE(view_.messages.empty());
    ASSERT_EQ(view_.rows.size(), 2u);
    // A row shows "0.00" received before any transfer starts.
    EXPECT_EQ(view_.rows[0].received, "0.00");
}

TEST_F(UpdateRunTest, SelectionTotalsFollowTheTicks)
{
    check("", line("1.0", "a.exe", std::string(2048, 'a'), "A") + line("1.0", "b.exe", std::string(1024, 'b'), "B"));
    EXPECT_EQ(view_.count, "2 updates selected");
    // The total is 2048 + 1024 = 3072 bytes, shown as whole KB "3 KB". After B is unticked, 2048
    // bytes remain, giving "2 KB".
    EXPECT_EQ(view_.total, "Total Size: 3 KB");
    EXPECT_EQ(run_->selectedCount(), 2);
    run_->setItemChecked(1, false);
    EXPECT_EQ(view_.count, "1 updates selected");
    EXPECT_EQ(view_.total, "Total Size: 2 KB");
    // The description follows the item whose tick just changed, here B at index 1.
    EXPECT_EQ(view_.description, "About B");
    // Rows hold only the ticked items.
    ASSERT_EQ(view_.rows.size(), 1u);
    EXPECT_EQ(view_.rows[0].toolName, "A");
}

TEST_F(UpdateRunTest, ToolsAndAListAreInstalledAndTheInventoryRewritten)
{
    const std::string tool = randomBytes(300'000, 1);
    const std::string myTool = randomBytes(5'000, 2);
    // The new list holds one line of 32 hexadecimal digits, so it counts one digest. The installed
    // list holds none, so the half rule below cannot hold this one back.
    const std::string list = encipheredList("new clean list\r\n0123456789abcdef0123456789abcdef\r\n");
    writeApp("tool.exe", "old tool");
    writeApp("data.sig", encipheredList("old clean list\r\n"));
    // Two entries for tool.exe: only the first is compared and updated.
    check("1.0,tool.exe\r\n0.5,tool.exe\r\n1.0,data.zip\r\n",
          line("2.0", "tool.exe", tool, "Tool") + line("1.5", "my_tool.exe", myTool, "MyTool")
              + line("3.0", "data.zip", list, "Lists"));
    ASSERT_EQ(view_.offered.size(), 3u);
    downloadTicked();

    EXPECT_FALSE(view_.ended);
    // After the heading, one line per item follows in catalogue order.
    EXPECT_EQ(view_.closing, std::string(kFinished) + "\r\nTool installed.\r\nMyTool installed.\r\nLists installed.");
    EXPECT_EQ(app("tool.exe"), tool);
    EXPECT_EQ(app("my_tool.exe"), myTool);  // the whole name, underscore and all
    // The item named data.zip is installed as data.sig, and no data.zip is left behind.
    EXPECT_EQ(app("data.sig"), list);
    EXPECT_FALSE(fs::exists(app_ / "data.zip"));
    EXPECT_TRUE(temporaryFiles().empty());
    // Only the first tool.exe line takes 2.0, and data.zip takes 3.0. my_tool.exe had no line, and
    // none is added for it.
    EXPECT_EQ(app("liveupdate.txt"), "2.0,tool.exe\r\n0.5,tool.exe\r\n3.0,data.zip\r\n");
    // The product question once, after the last download, answered No.
    EXPECT_EQ(questions(), 1u);
    // Received sizes use the KB form: 300000 / 1024 = 292.97 and 5000 / 1024 = 4.88.
    EXPECT_EQ(view_.rows[0].received, "292.97 KB");
    EXPECT_EQ(view_.rows[1].received, "4.88 KB");
    EXPECT_EQ(view_.overall, view_.overallMaximum);
    EXPECT_FALSE(view_.topmost);
}

TEST_F(UpdateRunTest, ABrokenListNeverReplacesTheInstalledOne)
{
    const std::string installed = encipheredList("old clean list\r\n");
    writeApp("data.sig", installed);
    struct Case {
        const char* name;
        std::string content;
    };
    // The first case is plain text that does not decipher. The second is a properly enciphered
    // list holding only blanks.
    const Case cases[] = {
        {"not enciphered", "<html>this is an error page, not a list</html>"},
        {"empty list", encipheredList("   ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is cleared and the same installed data.sig stays in place, so each case starts
        // alike.
        view_ = {};
        check("1.0,data.zip\r\n", line("3.0", "data.zip", c.content, "Lists"));
        downloadTicked();
        EXPECT_EQ(app("data.sig"), installed);
        EXPECT_FALSE(fs::exists(app_ / "data.zip"));
        EXPECT_TRUE(temporaryFiles().empty());
        // The inventory keeps 1.0, so the list is offered again on the next run.
        EXPECT_EQ(app("liveupdate.txt"), "1.0,data.zip\r\n");
        ASSERT_EQ(view_.rows.size(), 1u);
        EXPECT_EQ(view_.rows[0].received, "Failed");
        ASSERT_FALSE(view_.messages.empty());
        EXPECT_NE(view_.messages[0].text.find("the installed list was kept"), std::string::npos);
        EXPECT_NE(view_.closing.find("1 of 1 updates could not be installed"), std::string::npos);
    }
}

TEST_F(UpdateRunTest, TheUpdatersOwnProgramIsSetAsideNotStopped)
{
    const std::string program = randomBytes(20'000, 3);
    writeApp("nvlive.exe", "running updater");
    check("1.0,nvlive.exe\r\n", line("2.0", "nvlive.exe", program, "LiveUpdate"));
    downloadTicked();
    // The running updater file keeps its old bytes. The new program lands as kelvoupd.exe and
    // live.txt holds "1".
    EXPECT_EQ(app("nvlive.exe"), "running updater");
    EXPECT_EQ(app("kelvoupd.exe"), program);
    EXPECT_EQ(app("live.txt"), "1\r\n");
    // Unlike the other tests, exactly one leftover is expected here: the set-aside updater.
    const auto kept = temporaryFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ends_with(" _nvlive.exe"));
    EXPECT_EQ(app("liveupdate.txt"), "2.0,nvlive.exe\r\n");
}

TEST_F(UpdateRunTest, WithoutANewerProductEveryTickedItemIsInstalledAndTheRunEndsOnTheClosingPage)
{
    // The three records are: no cup.txt at all, a record of only two lines, and a full record
    // whose version 0, 0, 1 is older than the program.
    const std::string records[] = {
        "",                                                          // no cup.txt at all, as delivered
        "1\r\n0\r\n",                                                // short
        "0\r\n0\r\n1\r\nx\r\nhttp://h/old.exe\r\nold.exe\r\n1\r\n",  // older than the program
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        view_ = {};
        // cup.txt is removed first, so the empty case really has none. The view is cleared since
        // check reuses it.
        fs::remove(app_ / "cup.txt");
        if (!record.empty())
            writeApp("cup.txt", record);
        check("", line("1.0", "first.exe", "first", "First") + line("1.0", "second.exe", "second", "Second"));
        downloadTicked();
        EXPECT_FALSE(view_.ended);
        EXPECT_EQ(app("first.exe"), "first");
        EXPECT_EQ(app("second.exe"), "second");
        EXPECT_EQ(view_.page(), UpdatePage::Closing);
        EXPECT_EQ(view_.closing, std::string(kFinished) + "\r\nFirst installed.\r\nSecond installed.");
        // No messages at all means the product question was never asked for any of these records.
        EXPECT_TRUE(view_.messages.empty());

        // "check version" after installing says nothing of "up-to-date" either.
        run_->checkProductVersion();
        EXPECT_FALSE(view_.ended);
        EXPECT_TRUE(view_.messages.empty());
        EXPECT_EQ(view_.page(), UpdatePage::Closing);
    }
}

TEST_F(UpdateRunTest, CheckVersionWithNothingInstalledEndsTheProgramUpToDate)
{
    fs::remove(app_ / "cup.txt");
    check("", "");
    // With no cup.txt and nothing installed, the product check ends the program with an
    // information message. This is unlike checking after installing, above, where the run stays on
    // the closing page.
    run_->checkProductVersion();
    EXPECT_TRUE(view_.ended);
    EXPECT_EQ(view_.messageTexts(), std::vector<std::string>{std::string(kUpToDate)});
    EXPECT_EQ(view_.messages[0].icon, UpdateMessage::Icon::Information);
}

TEST_F(UpdateRunTest, AFailingItemInTheMiddleIsNamedAndTheItemsAfterItAreInstalled)
{
    fs::remove(app_ / "cup.txt");
    // This line's path is never served, so nginx answers not found for it. The stated size of 100
    // is never delivered.
    const std::string missing = "1.0," + nginx_->url("/files/missing.exe") + ",missing.exe,100,x,Missing,Gone\r\n";
    check("", line("1.0", "one.exe", "one", "One") + missing + line("1.0", "three.exe", "three", "Three"));
    downloadTicked();
    EXPECT_FALSE(view_.ended);
    EXPECT_EQ(app("one.exe"), "one");
    EXPECT_EQ(app("three.exe"), "three");
    EXPECT_FALSE(fs::exists(app_ / "missing.exe"));
    EXPECT_EQ(view_.rows[1].received, "Failed");
    // The closing text puts the failure count first, then one line per item in catalogue order.
    // The failure line carries the server's not-found message.
    EXPECT_EQ(view_.closing,
              std::string(kFinished)
                  + "\r\n1 of 3 updates could not be installed.\r\nOne installed.\r\nMissing could not be "
                    "downloaded: The file requested was not found on the server!\r\nThree installed.");
    const auto texts = view_.messageTexts();
    // Even with cup.txt removed, the download run does not end with the up-to-date message.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), kUpToDate), texts.end());
}

TEST_F(UpdateRunTest, NothingTickedGoesStraightToTheClosingPage)
{
    check("", line("1.0", "a.exe", "a", "A") + line("1.0", "b.exe", "b", "B"));
    run_->setItemChecked(0, false);
    run_->setItemChecked(1, false);
    downloadTicked();
    EXPECT_EQ(view_.closing, kFinished);
    EXPECT_EQ(view_.page(), UpdatePage::Closing);
    // With nothing ticked, no file was requested from the server.
    EXPECT_EQ(requestsFor("/files/"), 0u);
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(UpdateRunTest, NoItemsOffered)
{
    // The installed 5.0 is newer than the catalogue's 1.0, so nothing is offered and the closing
    // page says so.
    check("5.0,a.exe\r\n", line("1.0", "a.exe", "a", "A"));
    EXPECT_TRUE(view_.offered.empty());
    EXPECT_EQ(view_.page(), UpdatePage::Closing);
    EXPECT_EQ(view_.closing, "No updates Available");
}

TEST_F(UpdateRunTest, AnFtpItemIsInstalledAndEndsItsItemOnce)
{
    if (!testing_support::FtpServer::available())
        GTEST_SKIP() << "the FTP server is not installed (scripts/install-deps)";
    testing_support::FtpServer ftp;
    ASSERT_TRUE(ftp.running());
    const std::string content = randomBytes(70'000, 4);
    ftp.serve("pub/ftptool.exe", content);
    const std::string location = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/pub/ftptool.exe";
    // The FTP line states 70000 bytes, which matches the served content. An HTTP item follows it,
    // to show that the loop moves on after the FTP transfer.
    check("1.0,ftptool.exe\r\n",
          "2.0," + location + ",ftptool.exe,70000,x,FtpTool,Over FTP\r\n" + line("1.0", "after.exe", "after", "After"));
    downloadTicked();
    EXPECT_EQ(app("ftptool.exe"), content);
    EXPECT_EQ(app("after.exe"), "after");
    EXPECT_EQ(app("liveupdate.txt"), "2.0,ftptool.exe\r\n");
    // The product question is asked once, after the second item.
    EXPECT_EQ(questions(), 1u);
    // Two outcomes for two items means the FTP transfer reported its end exactly once.
    EXPECT_EQ(downloadView_.outcomes.size(), 2u);
    EXPECT_EQ(view_.closing, std::string(kFinished) + "\r\nFtpTool installed.\r\nAfter installed.");
}

TEST_F(UpdateRunTest, NamesThatLeaveTheApplicationFolderAreRefused)
{
    nginx_->serve("files/evil", "evil");
    // One name climbs out of the folder with "../..", the other is absolute. Both point at the
    // same served file.
    const std::string evil = "1.0," + nginx_->url("/files/evil") + ",../../evil,4,x,Evil,Bad\r\n";
    const std::string absolute = "1.0," + nginx_->url("/files/evil") + ",/tmp/evil-absolute,4,x,Absolute,Bad\r\n";
    check("", evil + absolute + line("1.0", "good.exe", "good", "Good"));
    ASSERT_EQ(view_.offered.size(), 3u);
    downloadTicked();
    EXPECT_FALSE(fs::exists(app_ / "../../evil"));
    EXPECT_FALSE(fs::exists("/tmp/evil-absolute"));
    // Nothing was written beside "app" in the root either.
    EXPECT_EQ(folderNames(root_.path()), std::vector<std::string>{"app"});
    // Both items are refused before any request is made.
    EXPECT_EQ(requestsFor("/files/evil"), 0u);
    EXPECT_EQ(view_.rows[0].received, "Refused");
    EXPECT_EQ(view_.rows[1].received, "Refused");
    EXPECT_EQ(app("good.exe"), "good");
    ASSERT_GE(view_.messages.size(), 2u);
    // The refusal message quotes the name as it came in the catalogue.
    EXPECT_NE(view_.messages[0].text.find("\"../../evil\""), std::string::npos);
    EXPECT_NE(view_.closing.find("2 of 3 updates could not be installed"), std::string::npos);
}

TEST_F(UpdateRunTest, AFailedItemIsMarkedFailedAndTheLoopGoesOn)
{
    const std::string missing = "1.0," + nginx_->url("/files/missing.exe") + ",missing.exe,100,x,Missing,Gone\r\n";
    check("", missing + line("1.0", "next.exe", "next", "Next"));
    downloadTicked();
    EXPECT_EQ(view_.rows[0].received, "Failed");
    EXPECT_FALSE(fs::exists(app_ / "missing.exe"));
    EXPECT_EQ(app("next.exe"), "next");
    EXPECT_TRUE(temporaryFiles().empty());
    const auto texts = view_.messageTexts();
    // A failed download also shows the proxy hint among the messages.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Please check your proxy settings and try again!"), texts.end());
    EXPECT_NE(view_.closing.find("1 of 2 updates could not be installed"), std::string::npos);
}

TEST_F(UpdateRunTest, OnlyTheProcessesRunningTheReplacedFileAreStopped)
{
    // The three children share a program name. The one at the target path must be stopped, and the
    // same name elsewhere or a name that only ends the same must keep running.
    const std::string name = testing_support::uniqueProgramName("victim.exe");
    testing_support::ChildProcess replaced(app_ / name);
    testing_support::ChildProcess sameName(root_.path() / "elsewhere" / name);
    testing_support::ChildProcess suffix(root_.path() / "elsewhere" / ("x" + name));
    check("", line("1.0", name, "new victim", "Victim"));
    downloadTicked();
    EXPECT_TRUE(replaced.endedByKill());
    EXPECT_TRUE(sameName.running());
    EXPECT_TRUE(suffix.running());
    EXPECT_EQ(app(name), "new victim");
}

TEST_F(UpdateRunTest, ALinkAtTheTargetIsReplacedNotWrittenThrough)
{
    const fs::path outside = root_.path() / "outside.txt";
    std::ofstream(outside, std::ios::binary) << "the user's own file";
    // The target name is a link to a file outside the folder. The install must replace the link
    // itself, leaving the outside file untouched.
    fs::create_symlink(outside, app_ / "tool1.exe");
    // The program a link names is not stopped as the file being replaced.
    const std::string name = testing_support::uniqueProgramName("linked.exe");
    // The second link points at a running program elsewhere. That program runs from a path other
    // than the target, so it is not stopped.
    testing_support::ChildProcess linkedProgram(root_.path() / "elsewhere" / name);
    fs::create_symlink(root_.path() / "elsewhere" / name, app_ / name);
    check("", line("1.0", "tool1.exe", "downloaded", "Tool1") + line("1.0", name, "other", "Linked"));
    downloadTicked();
    EXPECT_EQ(contentOf(outside), "the user's own file");
    EXPECT_FALSE(fs::is_symlink(app_ / "tool1.exe"));
    EXPECT_EQ(app("tool1.exe"), "downloaded");
    EXPECT_TRUE(linkedProgram.running());
    EXPECT_FALSE(fs::is_symlink(app_ / name));
    EXPECT_EQ(app(name), "other");
}

TEST_F(UpdateRunTest, NoItemReplacesAListOrRecordOfTheApplicationFolder)
{
    // Each of these names is pre-written with "kept <name>", so any overwrite shows. Every one is
    // also offered as an item.
    const std::vector<std::string> protectedFiles = {
        "data.sig",      "data2.sig", "safe.sig",      "liveupdate3.txt", "liveupdate3.journal", "qrntfiles.sig",
        "threatlog.sig", "files.sig", "delivered.lst", "delivered.md5",   "english.ini",
    };
    std::string catalogue;
    for (const std::string& name : protectedFiles) {
        writeApp(name, "kept " + name);
        catalogue += line("1.0", name, "replaced", "Item " + name);
    }
    // Another case, and the blanks and dots Windows drops, name the same files.
    catalogue += line("1.0", "DATA2.SIG", "replaced", "Upper") + line("1.0", "safe.sig.", "replaced", "Dotted");
    // The inventory itself is offered too, and is expected to be refused.
    catalogue += line("1.0", "liveupdate.txt", "replaced", "Inventory");
    // Control bytes and a leading dot are refused as a separator is.
    catalogue += line("1.0", "tool\x1b[2J.exe", "replaced", "Escape") + line("1.0", "tab\t.exe", "replaced", "Tab")
        + line("1.0", ".profile", "replaced", "Hidden");
    catalogue += line("1.0", "good.exe", "good", "Good");
    check("1.0,other.exe\r\n", catalogue);
    // 11 protected names plus Upper, Dotted, Inventory, Escape, Tab and Hidden make 17 refused
    // items. With Good, 18 are offered.
    const std::size_t refused = protectedFiles.size() + 6;
    ASSERT_EQ(view_.offered.size(), refused + 1);
    downloadTicked();

    for (const std::string& name : protectedFiles)
        EXPECT_EQ(app(name), "kept " + name) << name;
    // The inventory is unchanged, since good.exe had no line to update.
    EXPECT_EQ(app("liveupdate.txt"), "1.0,other.exe\r\n");
    EXPECT_EQ(app("good.exe"), "good");
    // The folder holds nothing beyond the expected names, so no refused item left a file or a
    // leftover.
    for (const std::string& name : folderNames(app_))
        EXPECT_TRUE(name == "good.exe" || name == "cup.txt" || name == "liveupdate.txt"
                    || std::find(protectedFiles.begin(), protectedFiles.end(), name) != protectedFiles.end())
            << name;
    // Each protected item's tool name starts with "Item ", so this one count covers all of them.
    EXPECT_EQ(requestsFor("/files/Item"), 0u);
    EXPECT_EQ(requestsFor("/files/Upper"), 0u);
    EXPECT_EQ(requestsFor("/files/Escape"), 0u);
    EXPECT_EQ(requestsFor("/files/Hidden"), 0u);
    // The refused items come before Good in the catalogue, so they fill rows 0 to 16.
    for (std::size_t row = 0; row < refused; ++row)
        EXPECT_EQ(view_.rows[row].received, "Refused") << row;
    EXPECT_NE(view_.closing.find(std::to_string(refused) + " of " + std::to_string(refused + 1)
                                 + " updates could not be installed"),
              std::string::npos);
    EXPECT_NE(
        view_.closing.find("Item data2.sig was refused: its file name \"data2.sig\" is not allowed, as it is one of "
                           "the lists and records of the application folder."),
        std::string::npos);
    EXPECT_NE(view_.closing.find("Hidden was refused: its file name \".profile\" is not allowed, as it starts with a "
                                 "dot."),
              std::string::npos);
    EXPECT_NE(view_.closing.find("Good installed."), std::string::npos);
}

TEST_F(UpdateRunTest, AListOfFarFewerDigestsNeverReplacesTheInstalledOne)
{
    // The installed list holds 100 digests. The cases sit on either side of half of it.
    const std::string installed = encipheredList("clean list\r\n" + digestLines("installed", 100));
    struct Case {
        const char* name;
        int digests;
        bool replaces;
    };
    // 49 of 100 is under half and is kept out, while exactly 50 already replaces the installed
    // list.
    const Case cases[] = {
        {"one digest", 1, false},
        {"49 of 100", 49, false},
        {"half", 50, true},
        {"more", 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_ = {};
        // The installed list is written again each round, because a replacing case overwrote it.
        writeApp("data.sig", installed);
        const std::string list = encipheredList("clean list\r\n" + digestLines("new", c.digests));
        check("1.0,data.zip\r\n", line("3.0", "data.zip", list, "Lists"));
        downloadTicked();
        EXPECT_EQ(app("data.sig"), c.replaces ? list : installed);
        EXPECT_FALSE(fs::exists(app_ / "data.zip"));
        EXPECT_TRUE(temporaryFiles().empty());
        EXPECT_EQ(app("liveupdate.txt"), c.replaces ? "3.0,data.zip\r\n" : "1.0,data.zip\r\n");
        if (!c.replaces) {
            const std::string told = "The downloaded signature list holds " + std::to_string(c.digests)
                + " digests, under half of the 100 of the installed list; the installed list was kept.";
            const auto texts = view_.messageTexts();
            EXPECT_NE(std::find(texts.begin(), texts.end(), told), texts.end());
            EXPECT_NE(view_.closing.find("Lists could not be installed: " + told), std::string::npos);
        }
    }
}

TEST(ListDigestsTest, RunsOfExactly32HexadecimalDigitsCount)
{
    const std::string digest(32, 'a');
    // Only runs of exactly 32 hexadecimal digits count, in either case. Runs of 31, 33 or 64
    // digits count nothing. A non-hex 'g' between two 32-digit runs splits them into two digests.
    EXPECT_EQ(countDigests(""), 0u);
    EXPECT_EQ(countDigests(digest), 1u);
    EXPECT_EQ(countDigests("header\r\n" + digest + "|name\r\n" + std::string(32, 'F') + "\r\n"), 2u);
    EXPECT_EQ(countDigests(std::string(31, 'a') + "\r\n" + std::string(33, 'b') + "\r\n" + std::string(64, 'c')), 0u);
    EXPECT_EQ(countDigests(digest + "g" + digest), 2u);
}

TEST_F(UpdateRunTest, AProductDownloadIsInstalledUnderItsOwnName)
{
    const std::string setup = randomBytes(10'000, 5);
    nginx_->serve("product/setup.exe", setup);
    writeApp("cup.txt", newerProductRecord(nginx_->url("/product/setup.exe"), "setup.exe", setup.size()));
    // Only one question is asked, so the first answer, Yes, installs the product and the queued
    // second answer goes unused.
    view_.answers = {true, false};
    check("1.0,setup.exe\r\n", line("1.0", "tool.exe", "tool", "Tool"));
    downloadTicked();
    EXPECT_EQ(app("setup.exe"), setup);
    EXPECT_EQ(app("tool.exe"), "tool");
    // The setup.exe line takes the product version 99.0.0, written as text.
    EXPECT_EQ(app("liveupdate.txt"), "99.0.0,setup.exe\r\n");
    EXPECT_EQ(questions(), 1u);  // once, after the last tool
    EXPECT_EQ(view_.closing, std::string(kFinished) + "\r\nTool installed.\r\nThe new version 99.0.0 installed.");
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(UpdateRunTest, AProductDownloadIsInstalledUnderTheNameAfterItsFirstUnderscore)
{
    nginx_->serve("product/nv_setup.exe", "setup");
    writeApp("cup.txt", newerProductRecord(nginx_->url("/product/nv_setup.exe"), "nv_setup.exe", 5));
    view_.answers = {true};
    check("", line("1.0", "tool.exe", "tool", "Tool"));
    downloadTicked();
    // "nv_setup.exe" is saved as the part after its first underscore, "setup.exe". The full name
    // is never left in the folder.
    EXPECT_EQ(app("setup.exe"), "setup");
    EXPECT_FALSE(fs::exists(app_ / "nv_setup.exe"));
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(UpdateRunTest, ARefusedProductNameWritesNothing)
{
    nginx_->serve("product/setup.exe", "setup");
    writeApp("cup.txt", newerProductRecord(nginx_->url("/product/setup.exe"), "../setup.exe"));
    view_.answers = {true};
    check("", "");
    run_->checkProductVersion();
    EXPECT_FALSE(fs::exists(root_.path() / "setup.exe"));
    // The name is refused before the product file is requested.
    EXPECT_EQ(requestsFor("/product/"), 0u);
    // Two messages appear: the product question answered Yes, then the refusal quoting the name.
    ASSERT_EQ(view_.messages.size(), 2u);
    EXPECT_NE(view_.messages[1].text.find("\"../setup.exe\""), std::string::npos);
    EXPECT_FALSE(run_->downloading());
}

TEST_F(UpdateRunTest, TheInventoryIsFetchedOnlyWhenMissingAndStoredOnlyWhenItCame)
{
    // Nothing published: nothing stored, so the next start asks again.
    check("", "");
    // With no inventory served, none is stored and the run's inventory is empty, so the next start
    // asks again.
    EXPECT_FALSE(fs::exists(app_ / "liveupdate.txt"));
    EXPECT_TRUE(run_->inventory().empty());

    // The served text holds an empty line and a blank line, and has no final CR LF.
    nginx_->serve("upd/liveupdate.txt", "1.0,tool.exe\r\n\r\n  \r\n2.0,other.exe");
    check("", "");
    // The file is stored with its blank lines and a final CR LF added. Only the two real lines
    // reach the run's inventory.
    EXPECT_EQ(app("liveupdate.txt"), "1.0,tool.exe\r\n\r\n  \r\n2.0,other.exe\r\n");
    EXPECT_EQ(run_->inventory(), (std::vector<std::string>{"1.0,tool.exe", "2.0,other.exe"}));
    // Two requests: the failed one from the first check and this one.
    EXPECT_EQ(requestsFor("/upd/liveupdate.txt"), 2u);

    // A stored inventory is not fetched again.
    check("", "");
    // The third check reads the stored file, so the count stays at 2.
    EXPECT_EQ(requestsFor("/upd/liveupdate.txt"), 2u);
}

TEST_F(UpdateRunTest, AServerThatIsDownChangesNothing)
{
    writeApp("liveupdate.txt", "1.0,tool.exe\r\n");
    writeApp("tool.exe", "old tool");
    const auto before = folderNames(app_);
    // Closing nginx shuts the port. The run is built by hand because check() would call
    // nginx_->serve.
    nginx_.reset();  // the port is closed now
    run_ = std::make_unique<UpdateRun>(view_, downloader_);
    run_->load();
    run_->checkForUpdates();
    EXPECT_EQ(view_.page(), UpdatePage::Closing);
    EXPECT_NE(view_.closing.find("could not be reached"), std::string::npos);
    ASSERT_EQ(view_.messages.size(), 1u);
    EXPECT_EQ(view_.messages[0].icon, UpdateMessage::Icon::Critical);
    // A failed check creates, renames or removes nothing in the folder.
    EXPECT_EQ(folderNames(app_), before);
    EXPECT_EQ(app("liveupdate.txt"), "1.0,tool.exe\r\n");
}

}  // namespace
}  // namespace nvlive
