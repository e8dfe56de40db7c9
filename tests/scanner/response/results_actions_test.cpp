// The results page buttons on ticked rows, with a recorded page.

#include "scanner/response/results_actions.h"

#include "platform/session.h"
#include "platform/text.h"
#include "scanner/engine/file_identity.h"
#include "scanner/engine/signature_lists.h"
#include "scanner/response/quarantine.h"
#include "scanner/response/response_fixture.h"
#include "scanner/shell/settings_store.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"

#include <functional>
#include <optional>

namespace fs = std::filesystem;
using engine::ResultRow;
using testing_support::ChildProcess;
using testing_support::contentOf;
using testing_support::uniqueProgramName;

namespace {

// A page that records each question, prompt, warning and status line, and answers with agree and
// answerYes. ticks holds one flag per row, and pump() lets a test act in the middle of a click
// through onPump.
class RecordedPage : public response::ResultsPageView {
public:
    // at() throws when a row index runs past ticks, so a row count out of step with the lists
    // shows up as an error.
    bool isTicked(std::size_t row) const override { return ticks.at(row); }
    void setTicked(std::size_t row, bool ticked) override { ticks.at(row) = ticked; }
    void removeRow(std::size_t row) override { ticks.erase(ticks.begin() + static_cast<std::ptrdiff_t>(row)); }
    void setDeleteEnabled(bool enabled) override { deleteEnabled = enabled; }
    void setSelectAllCaption(std::string_view caption) override { selectAllCaption = caption; }
    void pump() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
    bool askYesNo(std::string_view title, std::string_view text) override
    {
        prompts.push_back(std::string(title) + ": " + std::string(text));
        return answerYes;
    }
    void showWarning(std::string_view, std::string_view text) override { warnings.emplace_back(text); }
    bool confirm(response::Question question) override
    {
        questions.push_back(question);
        return agree;
    }
    void showDone(response::ActionDone done, std::size_t count) override { statusLines.emplace_back(done, count); }

    std::vector<response::Question> questions;
    bool agree = true;
    std::vector<std::pair<response::ActionDone, std::size_t>> statusLines;
    std::vector<bool> ticks;
    bool deleteEnabled = true;
    std::string selectAllCaption;
    int pumps = 0;
    std::function<void()> onPump;
    std::vector<std::string> prompts;
    bool answerYes = false;
    std::vector<std::string> warnings;
};

class ResultActionsTest : public testing_support::ResponseTest {
protected:
    // A row for a file of the test, ticked or not.
    void addRow(const std::string& relative, bool ticked, const std::string& content = "threat bytes")
    {
        // addRow keeps view3_, List7_ and the page's ticks in step, one entry per row. The row's
        // file name is the part of the Windows path after the last backslash.
        const std::string path = threat(relative, content);
        view3_.push_back(ResultRow{path.substr(path.rfind('\\') + 1), path});
        List7_.push_back("digest-" + relative);
        page_.ticks.push_back(ticked);
    }
    std::string registryValue(std::string_view key, std::string_view value)
    {
        std::string text;
        // Any return value of the read is ignored, so a missing value reads as "".
        shell::RegGetString(platform::HKEY_LOCAL_MACHINE, key, value, text);
        return text;
    }

    RecordedPage page_;
    std::vector<ResultRow> view3_;
    std::vector<std::string> List7_, List10_;
    engine::SignatureLists signatures_;
    response::QuarantineStore store_{appFolder_};
    fs::path requests_ = temp_.path() / "session-requests";
    platform::DryRunSession session_{requests_};
    // actions_ holds the page, lists, store and session declared above it, so it must stay the
    // last member.
    response::ResultActions actions_{page_, {view3_, List7_, List10_}, signatures_, store_, session_, appFolder_};
};

}  // namespace

TEST_F(ResultActionsTest, DeleteRemovesTheTickedFilesAndRowsAndTheirRegistryEntries)
{
    addRow("x/nvtest-one.exe", true);
    addRow("x/nvtest-two.exe", false);
    addRow("x/nvtest-three.exe", true);
    // The read-only and hidden attributes do not stop the delete.
    ASSERT_TRUE(platform::SetFileAttributesA("C:\\x\\nvtest-three.exe",
                                             platform::FILE_ATTRIBUTE_READONLY | platform::FILE_ATTRIBUTE_HIDDEN));
    const std::string run = "Software\\Microsoft\\windows\\currentversion\\run";
    ASSERT_TRUE(shell::RegSetString(platform::HKEY_LOCAL_MACHINE, run, "one", "c:\\x\\nvtest-one.exe"));
    ASSERT_TRUE(shell::RegSetString(platform::HKEY_LOCAL_MACHINE, run, "early", "c:\\x\\nvtest-one.exe"));
    // List10_ entries read kind|key|value name|target. The second entry's key is the file name,
    // not the run key.
    List10_ = {"HKLM|" + run + "|one|c:\\x\\nvtest-one.exe", "HKLM|nvtest-one.exe|early|c:\\x\\nvtest-one.exe"};

    actions_.Command15_Click();

    EXPECT_FALSE(fs::exists(posix("x/nvtest-one.exe")));
    EXPECT_TRUE(fs::exists(posix("x/nvtest-two.exe")));
    EXPECT_FALSE(fs::exists(posix("x/nvtest-three.exe")));
    // files.sig lists each deleted Windows path in tick order, CRLF ended.
    EXPECT_EQ(contentOf(app() / "files.sig"), "C:\\x\\nvtest-one.exe\r\nC:\\x\\nvtest-three.exe\r\n");
    ASSERT_EQ(view3_.size(), 1u);
    EXPECT_EQ(view3_[0].fileName, "nvtest-two.exe");
    EXPECT_EQ(List7_, std::vector<std::string>{"digest-x/nvtest-two.exe"});
    EXPECT_EQ(page_.ticks, std::vector<bool>{false});
    EXPECT_TRUE(page_.deleteEnabled);
    EXPECT_EQ(page_.pumps, 4);
    EXPECT_EQ(registryValue(run, "one"), "");
    // The name starts within the first 10 characters of that record.
    EXPECT_EQ(registryValue(run, "early"), "c:\\x\\nvtest-one.exe");
    // AppInit_DLLs is set to "0" under both the 64-bit and the Wow6432Node key.
    for (const char* key : {"software\\Microsoft\\windows nt\\currentversion\\windows",
                            "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Windows"})
        EXPECT_EQ(registryValue(key, "AppInit_DLLs"), "0");
    EXPECT_TRUE(page_.prompts.empty());

    page_.ticks = {true};
    // Deleting the last row disables the delete button.
    actions_.Command15_Click();
    EXPECT_TRUE(view3_.empty());
    EXPECT_FALSE(page_.deleteEnabled);
}

TEST_F(ResultActionsTest, DeleteAndQuarantineEndOnlyTheProcessesRunningTheTickedFile)
{
    const std::pair<const char*, void (response::ResultActions::*)()> clicks[] = {
        {"delete", &response::ResultActions::Command15_Click},
        {"quarantine", &response::ResultActions::Command22_Click}};
    for (const auto& [what, click] : clicks) {
        SCOPED_TRACE(what);
        const std::string name = uniqueProgramName(std::string("nvtest-") + what + ".exe");
        // Three processes run under the same program name: the ticked path, the same name in
        // another folder, and a name that only ends like it. Only the first may be killed.
        ChildProcess running(posix("x/" + name));
        ChildProcess sameName(posix("y/" + name));
        ChildProcess endsLikeIt(posix("y/data" + name));
        view3_.push_back(ResultRow{name, "C:\\x\\" + name});
        List7_.push_back("digest-" + name);
        page_.ticks.push_back(true);

        (actions_.*click)();

        EXPECT_TRUE(running.endedByKill());
        EXPECT_TRUE(sameName.survives());
        EXPECT_TRUE(endsLikeIt.survives());
        EXPECT_FALSE(fs::exists(posix("x/" + name)));
    }
}

TEST_F(ResultActionsTest, AClickWhileAClickRunsIsIgnored)
{
    addRow("x/nvtest-one.exe", true);
    addRow("x/nvtest-two.exe", true);
    // A click made from inside the first click's pump is ignored, so each path appears once in
    // files.sig.
    page_.onPump = [this] { actions_.Command15_Click(); };

    actions_.Command15_Click();

    EXPECT_EQ(contentOf(app() / "files.sig"), "C:\\x\\nvtest-one.exe\r\nC:\\x\\nvtest-two.exe\r\n");
    EXPECT_TRUE(view3_.empty());
    EXPECT_TRUE(page_.ticks.empty());
}

TEST_F(ResultActionsTest, FilesThatSurviveDeletionGiveOneRebootPromptPerClick)
{
    // On a case-sensitive volume a twin differing in case is still found
    // under the Windows path once the file itself is gone.
    addRow("x/nvtest-A.exe", true);
    addRow("x/nvtest-B.exe", true);
    temp_.write("x/nvtest-a.exe", "twin");
    temp_.write("x/nvtest-b.exe", "twin");
    // Both files leave a case-different twin, so both still look present after deletion, yet only
    // one prompt comes. Yes queues the restart and writes the service's RunServicesOnce entry.
    page_.answerYes = true;

    actions_.Command15_Click();

    const std::string prompt = std::string(response::kRebootPromptTitle) + ": "
        + "There is harmful files still there you need to restart windows to finish removing them\r"
          "Would you like to restart windows now?";
    EXPECT_EQ(page_.prompts, std::vector<std::string>{prompt});
    EXPECT_EQ(contentOf(requests_), "restart\n");
    EXPECT_EQ(registryValue("Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce", "norvaneserv"),
              "C:\\app\\norvaneserv.exe");

    addRow("x/nvtest-C.exe", true);
    temp_.write("x/nvtest-c.exe", "twin");
    // The second click asks again, but with no, the requests file gets no second restart.
    page_.answerYes = false;
    actions_.Command15_Click();
    EXPECT_EQ(page_.prompts.size(), 2u);
    EXPECT_EQ(contentOf(requests_), "restart\n");
}

TEST_F(ResultActionsTest, QuarantineKeepsCopiesAndAFailedCopyKeepsTheFileAndRow)
{
    // The trailing space and capitals are gone from the record's name. The copy is named after
    // that name.
    addRow("x/nvtest-Good.EXE ", true, "good");
    addRow("x/nvtest-big.exe", true, std::string(5000, 'b'));
    // The disk fills up before the second file's turn.
    std::optional<testing_support::FileSizeLimit> fullDisk;
    // The limit is set at the third pump, which comes before the second file is copied. That copy
    // fails, so its file and row stay.
    page_.onPump = [&] {
        if (page_.pumps == 3)
            fullDisk.emplace(4096);
    };

    actions_.Command22_Click();
    fullDisk.reset();

    ASSERT_EQ(store_.load().size(), 1u);
    EXPECT_EQ(store_.load()[0].name, "nvtest-good.exe");
    EXPECT_EQ(contentOf(app() / "qrnt/nvtest-good.exe.qrt"), "good");
    EXPECT_FALSE(fs::exists(posix("x/nvtest-Good.EXE ")));
    ASSERT_EQ(view3_.size(), 1u);
    EXPECT_EQ(view3_[0].fileName, "nvtest-big.exe");
    EXPECT_EQ(contentOf(posix("x/nvtest-big.exe")), std::string(5000, 'b'));
    // Quarantine writes no files.sig, and a failed copy brings no reboot prompt.
    EXPECT_FALSE(fs::exists(app() / "files.sig"));
    EXPECT_TRUE(page_.prompts.empty());
}

TEST_F(ResultActionsTest, MarkingTwoRowsSafeAppendsOneLineWithBothDigests)
{
    addRow("x/nvtest-one.exe", true, "one");
    addRow("x/nvtest-two.exe", false, "two");
    addRow("x/nvtest-three.exe", true, "three");
    const std::string one = engine::GetFileMD5HashCode("C:\\x\\nvtest-one.exe", 1024);
    const std::string two = engine::GetFileMD5HashCode("C:\\x\\nvtest-two.exe", 1024);
    const std::string three = engine::GetFileMD5HashCode("C:\\x\\nvtest-three.exe", 1024);
    // The digests as the scan recorded them.
    List7_ = {platform::lowerCase(one), platform::lowerCase(two), platform::lowerCase(three)};

    actions_.Command2_Click();

    // One line holds the ticked digests as GetFileMD5HashCode returned them. The in-memory set
    // gets their lower-case forms.
    EXPECT_EQ(contentOf(app() / "safe.sig"), one + three + "\r\n");
    EXPECT_TRUE(signatures_.safeSigs.contains(platform::lowerCase(one)));
    EXPECT_TRUE(signatures_.safeSigs.contains(platform::lowerCase(three)));
    EXPECT_EQ(List7_, std::vector<std::string>{platform::lowerCase(two)});
    EXPECT_TRUE(fs::exists(posix("x/nvtest-one.exe")));

    // Nothing ticked: no empty line.
    page_.ticks = {false};
    actions_.Command2_Click();
    EXPECT_EQ(contentOf(app() / "safe.sig"), one + three + "\r\n");
    // A file gone since the scan is marked safe by the digest found then.
    fs::remove(posix("x/nvtest-two.exe"));
    page_.ticks = {true};
    // The file is gone, so its digest comes from List7_ as the scan recorded it.
    actions_.Command2_Click();
    EXPECT_EQ(contentOf(app() / "safe.sig"), one + three + "\r\n" + two + "\r\n");
    EXPECT_TRUE(view3_.empty());
}

TEST_F(ResultActionsTest, SelectAllTicksEveryRowAndNoneUnticksThem)
{
    addRow("x/nvtest-one.exe", false);
    addRow("x/nvtest-two.exe", true);
    // The caption shows the next action: "Select none" after ticking all, "Select All" after
    // unticking.
    actions_.Check1_Click(true);
    EXPECT_EQ(page_.ticks, (std::vector<bool>{true, true}));
    EXPECT_EQ(page_.selectAllCaption, "Select none");
    actions_.Check1_Click(false);
    EXPECT_EQ(page_.ticks, (std::vector<bool>{false, false}));
    EXPECT_EQ(page_.selectAllCaption, "Select All");
}

TEST_F(ResultActionsTest, ADesktopAutostartEntryIsHiddenByTheUsersOverride)
{
    addRow("opt/tracker/nvtest-tracker.exe", true);
    addRow("opt/other/nvtest-agent.exe", true);
    temp_.write("config/autostart/agent.desktop", "[Desktop Entry]\nExec=agent\nHidden=false\n[Other]\nHidden=no\n");
    // A system autostart entry gets a new override in the user's config folder. The user's own
    // entry is edited in place. The entry whose name climbs out of its folder writes nothing.
    List10_ = {"XDG:AUTOSTART|C:\\etc\\xdg\\autostart|tracker.desktop|c:\\opt\\tracker\\nvtest-tracker.exe",
               "XDG:AUTOSTART|C:\\config\\autostart|agent.desktop|c:\\opt\\other\\nvtest-agent.exe",
               "XDG:AUTOSTART|C:\\x|../escape.desktop|c:\\opt\\tracker\\nvtest-tracker.exe"};

    actions_.Command15_Click();

    EXPECT_EQ(contentOf(posix("config/autostart/tracker.desktop")),
              "[Desktop Entry]\nType=Application\nName=tracker\nHidden=true\n");
    EXPECT_EQ(contentOf(posix("config/autostart/agent.desktop")),
              "[Desktop Entry]\nExec=agent\nHidden=true\n[Other]\nHidden=no\n");
    EXPECT_FALSE(fs::exists(posix("config/escape.desktop")));
}

TEST_F(ResultActionsTest, AFileTheScanAlreadyRemovedIsNotQuarantinedButItsDeleteCleansUp)
{
    addRow("x/nvtest-deleted.exe", true);
    addRow("x/nvtest-quarantined.exe", true);
    addRow("x/nvtest-moved.exe", true);
    // The scan's outcome picks the warning's reason. A row without one is taken as moved or
    // deleted after the scan. All warnings come in one text joined by line breaks.
    view3_[0].outcome = engine::ThreatOutcome::Deleted;
    view3_[1].outcome = engine::ThreatOutcome::Quarantined;
    for (const char* name : {"nvtest-deleted.exe", "nvtest-quarantined.exe", "nvtest-moved.exe"})
        fs::remove(posix(std::string("x/") + name));

    actions_.Command22_Click();

    EXPECT_TRUE(store_.load().empty());
    EXPECT_EQ(view3_.size(), 3u);
    EXPECT_EQ(page_.ticks, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(page_.warnings,
              std::vector<std::string>{
                  "C:\\x\\nvtest-deleted.exe was not quarantined: the file is no longer there; it was deleted when it "
                  "was found.\n"
                  "C:\\x\\nvtest-quarantined.exe was not quarantined: the file is no longer there; it was quarantined "
                  "when it was found.\n"
                  "C:\\x\\nvtest-moved.exe was not quarantined: the file is no longer there; it was moved or deleted "
                  "after the scan."});

    // Deleting what is already gone removes what still points at it.
    const std::string run = "Software\\Microsoft\\windows\\currentversion\\run";
    ASSERT_TRUE(shell::RegSetString(platform::HKEY_LOCAL_MACHINE, run, "deleted", "c:\\x\\nvtest-deleted.exe"));
    List10_ = {"HKLM|" + run + "|deleted|c:\\x\\nvtest-deleted.exe"};
    page_.ticks = {true, false, false};
    // Deleting a file already gone still clears its registry entry and removes its row. It writes
    // no files.sig and gives no reboot prompt.
    actions_.Command15_Click();
    EXPECT_EQ(registryValue(run, "deleted"), "");
    EXPECT_EQ(view3_.size(), 2u);
    EXPECT_FALSE(fs::exists(app() / "files.sig"));
    EXPECT_TRUE(page_.prompts.empty());
}

TEST_F(ResultActionsTest, DeletingAsksFirstAndANoLeavesFilesAndRows)
{
    addRow("x/nvtest-one.exe", true);
    page_.agree = false;

    actions_.Command15_Click();

    // Exactly one DeleteFiles question is asked, and a no leaves the file, the row, files.sig and
    // the status line untouched.
    EXPECT_EQ(page_.questions, std::vector<response::Question>{response::Question::DeleteFiles});
    EXPECT_TRUE(fs::exists(posix("x/nvtest-one.exe")));
    EXPECT_EQ(view3_.size(), 1u);
    EXPECT_FALSE(fs::exists(app() / "files.sig"));
    EXPECT_TRUE(page_.statusLines.empty());

    // Nothing ticked: nothing to ask about.
    page_.ticks = {false};
    page_.agree = true;
    // With nothing ticked, the question is not asked again.
    actions_.Command15_Click();
    EXPECT_EQ(page_.questions.size(), 1u);
}

TEST_F(ResultActionsTest, EachButtonEndsWithALineSayingHowManyFilesItDealtWith)
{
    using response::ActionDone;
    struct Case {
        const char* name;
        void (response::ResultActions::*click)();
        std::vector<bool> ticks;
        ActionDone done;
        std::size_t count;
    } cases[] = {
        {"delete two of three", &response::ResultActions::Command15_Click, {true, false, true}, ActionDone::Deleted, 2},
        {"delete none", &response::ResultActions::Command15_Click, {false, false, false}, ActionDone::Deleted, 0},
        {"quarantine one", &response::ResultActions::Command22_Click, {false, true, false}, ActionDone::Quarantined, 1},
        {"mark three safe", &response::ResultActions::Command2_Click, {true, true, true}, ActionDone::MarkedSafe, 3},
        {"mark none safe", &response::ResultActions::Command2_Click, {false, false, false}, ActionDone::MarkedSafe, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view3_.clear();
        List7_.clear();
        page_.ticks.clear();
        page_.statusLines.clear();
        for (const char* name : {"x/nvtest-one.exe", "x/nvtest-two.exe", "x/nvtest-three.exe"})
            addRow(name, false, name);
        page_.ticks = c.ticks;

        (actions_.*c.click)();

        using Line = std::pair<ActionDone, std::size_t>;
        EXPECT_EQ(page_.statusLines, std::vector<Line>{Line(c.done, c.count)});
        // Each ticked row that was dealt with is removed, so three rows less the count remain.
        EXPECT_EQ(view3_.size(), 3 - c.count);
    }
}

TEST_F(ResultActionsTest, DeleteAndQuarantineNeverActThroughALinkPlantedAfterTheScan)
{
    const std::string name = "nvtest-evil.exe";
    for (bool quarantine : {false, true}) {
        for (const Planting& planting : plantings()) {
            SCOPED_TRACE(std::string(quarantine ? "quarantine, " : "delete, ") + planting.what);
            const std::string path = sharedThreat(name);
            view3_ = {ResultRow{name, path}};
            List7_ = {"digest"};
            page_.ticks = {true};
            page_.warnings.clear();
            // The link is planted after the scan's row exists and before the click, as in
            // plantings().
            planting.plant(*this, name);

            quarantine ? actions_.Command22_Click() : actions_.Command15_Click();

            expectVictimUntouched(name);
            EXPECT_TRUE(store_.load().empty());
            EXPECT_EQ(view3_.size(), 1u);
            EXPECT_TRUE(page_.prompts.empty());
            // files.sig holds nothing, so no deleted path is recorded. One warning names the
            // threat's path and the part that is now a link.
            EXPECT_EQ(contentOf(app() / "files.sig"), "");
            const std::string link = planting.folderIsLink ? "C:\\shared\\sub" : path;
            ASSERT_EQ(page_.warnings.size(), 1u);
            EXPECT_NE(page_.warnings[0].find(path), std::string::npos) << page_.warnings[0];
            EXPECT_NE(page_.warnings[0].find(link + " is now a link"), std::string::npos) << page_.warnings[0];
        }
    }
}

TEST_F(ResultActionsTest, AFileMovedIntoTheThreatsPlaceDuringTheClickIsLeftAlone)
{
    for (bool quarantine : {false, true}) {
        SCOPED_TRACE(quarantine ? "quarantine" : "delete");
        const std::string name = "nvtest-evil.exe";
        const std::string path = sharedThreat(name);
        view3_ = {ResultRow{name, path}};
        List7_ = {"digest"};
        page_.ticks = {true};
        page_.warnings.clear();
        // While window events run, the threat is moved away and the victim's
        // file moved into its place.
        page_.onPump = [this, name] {
            // The check on moved.exe makes the swap happen once per round. sharedThreat deletes
            // shared at the next round's start.
            if (fs::exists(posix("shared/sub/" + name)) && !fs::exists(posix("shared/moved.exe"))) {
                fs::rename(posix("shared/sub/" + name), posix("shared/moved.exe"));
                fs::copy_file(posix("home/" + name), posix("shared/sub/" + name));
            }
        };

        quarantine ? actions_.Command22_Click() : actions_.Command15_Click();

        // The victim's file moved into the path stays, and the warning says the path was left
        // alone.
        EXPECT_EQ(contentOf(posix("shared/sub/" + name)), kVictimBytes);
        ASSERT_EQ(page_.warnings.size(), 1u);
        EXPECT_NE(page_.warnings[0].find(path), std::string::npos) << page_.warnings[0];
        EXPECT_NE(page_.warnings[0].find("left alone"), std::string::npos) << page_.warnings[0];
        EXPECT_TRUE(page_.prompts.empty());
        if (quarantine) {
            ASSERT_EQ(store_.load().size(), 1u);
            EXPECT_EQ(contentOf(app() / "qrnt" / (name + ".qrt")), "threat bytes");
            // For quarantine the threat's copy and record stay, and they are removed here so the
            // store ends the test empty.
            store_.remove(store_.load());
        }
    }
}

TEST_F(ResultActionsTest, MarkingSafeWritesOneLineAndTellsWhenTheListIsNotReadBack)
{
    addRow("x/nvtest-one.exe", true, "one");
    addRow("x/nvtest-two.exe", true, "two");
    // Whatever a digest text holds, one marking stays one line.
    List7_ = {"0123\r\n4567", "89|ab"};
    actions_.Command2_Click();
    EXPECT_EQ(contentOf(app() / "safe.sig"),
              "0123\xEF\x80\x8D\xEF\x80\x8A"
              "4567"
              "89\xEF\x81\xBC"
              "AB\r\n");
    EXPECT_TRUE(page_.warnings.empty());

    // A safe list past its cap is still appended to, but not read back.
    addRow("x/nvtest-three.exe", true, "three");
    const std::string three = platform::lowerCase(engine::GetFileMD5HashCode("C:\\x\\nvtest-three.exe", 1024));
    List7_ = {three};
    // Growing safe.sig to kMaxSafeListBytes means the append pushes it past the cap. The rows are
    // still removed, but the set is not reloaded and one warning says so.
    fs::resize_file(app() / "safe.sig", engine::kMaxSafeListBytes);
    actions_.Command2_Click();
    EXPECT_TRUE(view3_.empty());
    EXPECT_FALSE(signatures_.safeSigs.contains(three));
    EXPECT_EQ(page_.warnings,
              std::vector<std::string>{"The ticked files were marked as safe, but the safe list was "
                                       "not read again: C:\\app\\safe.sig was not read: it is larger "
                                       "than 64 MB. They are not known as safe in this run."});
}
