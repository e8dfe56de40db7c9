// The threat handler of every scan: processes, counter, history, policy.

#include "scanner/response/threat_handler.h"

#include "platform/dates.h"
#include "platform/files.h"
#include "platform/scanned_files.h"
#include "scanner/response/history.h"
#include "scanner/response/quarantine.h"
#include "scanner/response/response_fixture.h"
#include "scanner/shell/settings.h"
#include "support/child_process.h"
#include "support/file_contents.h"

#include <optional>

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::contentOf;
using testing_support::uniqueProgramName;

namespace {

class ThreatHandlerTest : public testing_support::ResponseTest {
protected:
    // The ThreatFound setting is written only when text is given. For a missing policy, nothing is
    // written into the registry made for that case.
    void setPolicy(const std::optional<std::string>& text)
    {
        if (text) {
            ASSERT_TRUE(shell::writeSetting(shell::Setting::ThreatFound, *text));
        }
    }

    response::QuarantineStore store_{appFolder_};
    response::ThreatHandler handler_{store_};
};

}  // namespace

TEST_F(ThreatHandlerTest, ThePolicyDeletesQuarantinesOrLeavesTheFile)
{
    enum class Outcome { Deleted, Quarantined, Left };
    struct Case {
        std::optional<std::string> policy;
        Outcome outcome;
    };
    // "1" deletes, "2" quarantines and "3" leaves the file. "1.0" and " 1" also delete, while
    // "abc" and a missing setting leave the file.
    const Case cases[] = {{"1", Outcome::Deleted},      {"2", Outcome::Quarantined}, {"3", Outcome::Left},
                          {"1.0", Outcome::Deleted},    {" 1", Outcome::Deleted},    {"abc", Outcome::Left},
                          {std::nullopt, Outcome::Left}};
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy.value_or("(missing)"));
        testing_support::TempRegistry registry;
        setPolicy(c.policy);
        // Each case uses its own folder (t0, t1, …), so the threat files of different cases never
        // share a path.
        const std::string relative = "t" + std::to_string(count++) + "/nvtest-Evil.exe";
        const std::string path = threat(relative);

        const engine::ThreatOutcome done = handler_.virus(path);

        const engine::ThreatOutcome expected = c.outcome == Outcome::Deleted ? engine::ThreatOutcome::Deleted
            : c.outcome == Outcome::Quarantined                              ? engine::ThreatOutcome::Quarantined
                                                                             : engine::ThreatOutcome::Left;
        EXPECT_EQ(done, expected);
        EXPECT_EQ(fs::exists(posix(relative)), c.outcome == Outcome::Left);
        // The store keeps records from earlier cases, so only the last record is checked against
        // this case's path.
        bool inQuarantine = !store_.load().empty() && store_.load().back().path == path;
        EXPECT_EQ(inQuarantine, c.outcome == Outcome::Quarantined);
        // The threat counter reads "1" in each case, after one threat in that case's registry.
        EXPECT_EQ(shell::readSetting(shell::Setting::Threats), "1");
        ASSERT_FALSE(response::loadHistory().empty());
        // Whatever the policy, the last history record holds the file name, today's short date and
        // the full path, with no note field.
        EXPECT_EQ(response::loadHistory().back(),
                  (response::TextRecord{"nvtest-Evil.exe", platform::todayShortDate(), path}));
    }
}

TEST_F(ThreatHandlerTest, AReadOnlyHiddenThreatIsDeletedAndTheCounterGrows)
{
    setPolicy("1");
    // Starting from 41, a single threat raises the counter to 42. The read-only, hidden and system
    // attributes do not stop the delete.
    ASSERT_TRUE(shell::writeSetting(shell::Setting::Threats, "41"));
    const std::string path = threat("x/nvtest-locked.exe");
    ASSERT_TRUE(platform::SetFileAttributesA(
        path, platform::FILE_ATTRIBUTE_READONLY | platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM));

    handler_.virus(path);

    EXPECT_FALSE(fs::exists(posix("x/nvtest-locked.exe")));
    EXPECT_EQ(shell::readSetting(shell::Setting::Threats), "42");
}

TEST_F(ThreatHandlerTest, OnlyTheProcessesRunningTheThreatFileAreEnded)
{
    setPolicy("3");
    const std::string name = uniqueProgramName("nvtest-a.exe");
    // Three programs run: one at the threat's path, one with the same name in another folder, and
    // one whose path merely ends with the name.
    ChildProcess running(posix("x/" + name));
    ChildProcess sameName(posix("y/" + name));
    ChildProcess endsLikeIt(posix("y/data" + name));

    // With the blank a Run value's path keeps after the extension.
    handler_.virus("C:\\x\\" + name + " ");

    // Only the process whose file is exactly the threat path is killed. Name or suffix matches
    // survive.
    EXPECT_TRUE(running.endedByKill());
    EXPECT_TRUE(sameName.survives());
    EXPECT_TRUE(endsLikeIt.survives());
}

TEST_F(ThreatHandlerTest, ARunningProgramWhoseFileWasDeletedIsEndedThroughItsImage)
{
    setPolicy("3");
    const std::string name = uniqueProgramName("nvtest-d.exe");
    ChildProcess deleted(posix("x/" + name));
    // The program's file is removed while the program keeps running. Its image is then opened
    // through /proc/<pid>/exe.
    fs::remove(posix("x/" + name));
    const platform::ScannedFile image =
        platform::ScannedFile::processImage(platform::toWindowsPath("/proc/" + std::to_string(deleted.pid()) + "/exe"));
    ASSERT_TRUE(image.isOpen());
    // Another program now has the path: it is not the threat.
    ChildProcess newcomer(posix("x/" + name));

    // With the image passed in, the handler ends the process running that image, not the newcomer
    // now at the same path.
    handler_.virus("C:\\x\\" + name, &image);

    EXPECT_TRUE(deleted.endedByKill());
    EXPECT_TRUE(newcomer.survives());
}

TEST_F(ThreatHandlerTest, AFailedQuarantineLeavesTheFileAndTheHistorySaysSo)
{
    setPolicy("2");
    // The copy folder cannot be made: a file stands in its place.
    temp_.write("app/qrnt", "");
    const std::string path = threat("x/nvtest-evil.exe");

    // The quarantine fails, so the threat keeps its bytes, the store stays empty, and the single
    // history record gets a fourth field explaining why.
    EXPECT_EQ(handler_.virus(path), engine::ThreatOutcome::QuarantineFailed);

    EXPECT_EQ(contentOf(posix("x/nvtest-evil.exe")), "threat bytes");
    EXPECT_TRUE(store_.load().empty());
    const auto history = response::loadHistory();
    ASSERT_EQ(history.size(), 1u);
    ASSERT_EQ(history[0].size(), 4u);
    EXPECT_EQ(history[0][3], "quarantine failed (the copy could not be made): the file was left in place");
}

TEST_F(ThreatHandlerTest, ThePolicyNeverActsThroughALinkPlantedAfterTheScan)
{
    const std::string name = "nvtest-evil.exe";
    // Every planting is tried under both the delete policy and the quarantine policy, with a fresh
    // shared threat each time.
    for (const char* policy : {"1", "2"}) {
        for (const Planting& planting : plantings()) {
            SCOPED_TRACE(std::string("policy ") + policy + ", " + planting.what);
            setPolicy(policy);
            const std::string path = sharedThreat(name);
            planting.plant(*this, name);
            std::vector<std::string> told;
            // tellFailures collects every failure message the handler reports, so the test can
            // check that exactly one was told.
            handler_.tellFailures = [&told](std::string_view text) { told.emplace_back(text); };

            const engine::ThreatOutcome done = handler_.virus(path);

            // Policy "1" gives DeleteFailed and policy "2" gives QuarantineFailed. In both cases
            // the victim is untouched and nothing reaches the store.
            EXPECT_EQ(done,
                      std::string(policy) == "1" ? engine::ThreatOutcome::DeleteFailed
                                                 : engine::ThreatOutcome::QuarantineFailed);
            expectVictimUntouched(name);
            EXPECT_TRUE(store_.load().empty());
            // When the planting turned the folder into a link, the messages name the folder
            // "C:\shared\sub". Otherwise they name the threat's own path.
            const std::string link = planting.folderIsLink ? "C:\\shared\\sub" : path;
            const auto history = response::loadHistory();
            ASSERT_FALSE(history.empty());
            ASSERT_EQ(history.back().size(), 4u);
            // The same "is now a link" text appears both in the history note and in the one told
            // message.
            EXPECT_NE(history.back()[3].find(link + " is now a link"), std::string::npos) << history.back()[3];
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(link + " is now a link"), std::string::npos) << told[0];
        }
    }
}
