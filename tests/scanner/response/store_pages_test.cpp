// The Quarantine and Recent scan pages over recorded lists.

#include "scanner/response/store_pages.h"

#include "platform/dates.h"
#include "scanner/response/history.h"
#include "scanner/response/response_fixture.h"
#include "support/file_contents.h"

namespace fs = std::filesystem;
using testing_support::contentOf;

namespace {

class RecordedList : public response::QuarantinePageView {
public:
    void clearRows() override
    {
        rows.clear();
        ticks.clear();
    }
    void addRow(std::string_view name, std::string_view date, std::string_view path, std::string_view note) override
    {
        rows.push_back(std::string(name) + "|" + std::string(date) + "|" + std::string(path)
                       + (note.empty() ? "" : "|" + std::string(note)));
        ticks.push_back(false);
    }
    bool isTicked(std::size_t row) const override { return ticks.at(row); }
    void setActionsEnabled(bool enabled) override { actionsEnabled = enabled; }
    void showWarning(std::string_view text) override { warnings.emplace_back(text); }
    bool confirm(response::Question question) override
    {
        questions.push_back(question);
        return agree;
    }
    void showDone(response::ActionDone done, std::size_t count) override { statusLines.emplace_back(done, count); }
    bool askKeepBoth(const response::RestoreQuestion& question) override
    {
        restoreQuestions.push_back(question);
        return keepBoth;
    }

    std::vector<response::Question> questions;
    bool agree = true;
    std::vector<std::pair<response::ActionDone, std::size_t>> statusLines;
    std::vector<std::string> rows;
    std::vector<std::string> warnings;
    std::vector<bool> ticks;
    bool actionsEnabled = false;
    std::vector<response::RestoreQuestion> restoreQuestions;
    bool keepBoth = false;
};

class StorePagesTest : public testing_support::ResponseTest {
protected:
    RecordedList list_;
    response::QuarantineStore store_{appFolder_};
    response::QuarantinePage quarantine_{list_, store_};
    response::HistoryPage history_{list_};
};

}  // namespace

TEST_F(StorePagesTest, QuarantinePageRestoresAndDeletesTickedRows)
{
    quarantine_.show();
    EXPECT_TRUE(list_.rows.empty());
    EXPECT_FALSE(list_.actionsEnabled);

    for (const char* name : {"a.exe", "b.exe", "c.exe"})
        ASSERT_EQ(store_.QuarantineFile(name, threat(std::string("x/") + name, name)),
                  response::QuarantineResult::Quarantined);
    quarantine_.show();
    const std::string today = platform::todayShortDate();
    EXPECT_EQ(list_.rows,
              (std::vector<std::string>{"a.exe|" + today + "|C:\\x\\a.exe", "b.exe|" + today + "|C:\\x\\b.exe",
                                        "c.exe|" + today + "|C:\\x\\c.exe"}));
    EXPECT_TRUE(list_.actionsEnabled);

    list_.ticks = {false, true, false};
    quarantine_.Command21_Click();
    EXPECT_EQ(contentOf(posix("x/b.exe")), "b.exe");
    EXPECT_EQ(list_.rows.size(), 2u);
    EXPECT_EQ(store_.load().size(), 2u);

    list_.ticks = {true, true};
    quarantine_.Command20_Click();
    EXPECT_TRUE(list_.rows.empty());
    EXPECT_FALSE(list_.actionsEnabled);
    EXPECT_TRUE(fs::is_empty(app() / "qrnt"));
}

TEST_F(StorePagesTest, ARestoreThatCannotWriteTheFileBackSaysWhichAndWhy)
{
    ASSERT_EQ(store_.QuarantineFile("a.exe", threat("x/a.exe", "a")), response::QuarantineResult::Quarantined);
    // The folder the file came from is now a regular file: nothing can be
    // written under it, not even by root.
    fs::remove_all(posix("x"));
    temp_.write("x", "not a folder");
    quarantine_.show();
    list_.ticks = {true};

    quarantine_.Command21_Click();

    EXPECT_EQ(list_.warnings,
              std::vector<std::string>{
                  "Not every ticked file was restored:\nC:\\x\\a.exe could not be written: Not a directory."});
    EXPECT_EQ(list_.rows.size(), 1u);
    EXPECT_EQ(store_.load().size(), 1u);
}

TEST_F(StorePagesTest, RecentScanPageShowsTheHistoryAndClearsIt)
{
    ASSERT_TRUE(response::AppendHistory("a.exe", "C:\\a.exe"));
    ASSERT_TRUE(response::AppendHistory("b.exe", "C:\\b.exe", "could not be deleted"));
    history_.show();
    const std::string today = platform::todayShortDate();
    EXPECT_EQ(list_.rows,
              (std::vector<std::string>{"a.exe|" + today + "|C:\\a.exe",
                                        "b.exe|" + today + "|C:\\b.exe|could not be deleted"}));

    history_.chameleonButton3_Click();
    EXPECT_TRUE(list_.rows.empty());
    ASSERT_TRUE(response::AppendHistory("c.exe", "C:\\c.exe"));
    EXPECT_EQ(contentOf(app() / "threatlog.sig"), "c.exe|" + today + "|C:\\c.exe\r\n");
    history_.show();
    EXPECT_EQ(list_.rows.size(), 1u);
}

TEST_F(StorePagesTest, DeletingFromTheQuarantineAsksFirstAndEachButtonSaysWhatItDid)
{
    using Line = std::pair<response::ActionDone, std::size_t>;
    for (const char* name : {"a.exe", "b.exe", "c.exe"})
        ASSERT_EQ(store_.QuarantineFile(name, threat(std::string("x/") + name, name)),
                  response::QuarantineResult::Quarantined);
    quarantine_.show();

    list_.ticks = {true, false, true};
    list_.agree = false;
    quarantine_.Command20_Click();
    EXPECT_EQ(list_.questions, std::vector<response::Question>{response::Question::DeleteQuarantined});
    EXPECT_EQ(store_.load().size(), 3u);
    EXPECT_TRUE(fs::exists(app() / "qrnt/a.exe.qrt"));
    EXPECT_TRUE(list_.statusLines.empty());

    list_.agree = true;
    quarantine_.Command20_Click();
    EXPECT_EQ(store_.load().size(), 1u);
    EXPECT_FALSE(fs::exists(app() / "qrnt/a.exe.qrt"));
    EXPECT_EQ(list_.statusLines, std::vector<Line>{Line(response::ActionDone::DeletedFromQuarantine, 2)});

    // A restore can be undone by quarantining again: no question.
    list_.ticks = {true};
    quarantine_.Command21_Click();
    EXPECT_EQ(list_.questions.size(), 2u);
    EXPECT_EQ(list_.statusLines.back(), Line(response::ActionDone::Restored, 1));

    // Nothing ticked: nothing to ask about, nothing deleted.
    quarantine_.Command20_Click();
    EXPECT_EQ(list_.questions.size(), 2u);
    EXPECT_EQ(list_.statusLines.back(), Line(response::ActionDone::DeletedFromQuarantine, 0));
}

TEST_F(StorePagesTest, ClearingTheHistoryAsksFirstAndANoKeepsIt)
{
    ASSERT_TRUE(response::AppendHistory("a.exe", "C:\\a.exe"));
    history_.show();
    list_.agree = false;
    history_.chameleonButton3_Click();
    EXPECT_EQ(list_.questions, std::vector<response::Question>{response::Question::ClearHistory});
    EXPECT_TRUE(fs::exists(app() / "threatlog.sig"));
    EXPECT_EQ(list_.rows.size(), 1u);
    EXPECT_TRUE(list_.statusLines.empty());

    list_.agree = true;
    history_.chameleonButton3_Click();
    EXPECT_FALSE(fs::exists(app() / "threatlog.sig"));
    EXPECT_TRUE(list_.rows.empty());
    using Line = std::pair<response::ActionDone, std::size_t>;
    EXPECT_EQ(list_.statusLines, std::vector<Line>{Line(response::ActionDone::HistoryCleared, 0)});
}

TEST_F(StorePagesTest, RestoringWhereAFileIsNowAsksToKeepBothAndALinkIsRefusedByName)
{
    const std::string name = "nvtest-a.exe";
    const std::string path = sharedThreat(name);
    ASSERT_EQ(store_.QuarantineFile(name, path), response::QuarantineResult::Quarantined);
    temp_.write("shared/sub/" + name, "new");
    quarantine_.show();

    list_.ticks = {true};
    quarantine_.Command21_Click();
    ASSERT_EQ(list_.restoreQuestions.size(), 1u);
    EXPECT_EQ(list_.restoreQuestions[0].text,
              "Another file is now at the place this file is restored to:\n" + path
                  + "\nKeep both? The restored file gets a free name beside it.");
    EXPECT_EQ(list_.restoreQuestions[0].keepBoth, "Keep both");
    EXPECT_EQ(list_.restoreQuestions[0].cancel, "Cancel");
    EXPECT_TRUE(list_.warnings.empty());
    EXPECT_EQ(list_.rows.size(), 1u);
    EXPECT_EQ(contentOf(posix("shared/sub/" + name)), "new");

    list_.ticks = {true};
    list_.keepBoth = true;
    quarantine_.Command21_Click();
    EXPECT_EQ(list_.restoreQuestions.size(), 2u);
    EXPECT_EQ(contentOf(posix("shared/sub/" + name)), "new");
    EXPECT_EQ(contentOf(posix("shared/sub/nvtest-a (2).exe")), "threat bytes");
    EXPECT_TRUE(list_.rows.empty());

    // Its folder is now a link to the victim's: refused by name, nothing asked.
    ASSERT_EQ(store_.QuarantineFile("b.exe", threat("shared/sub/b.exe")), response::QuarantineResult::Quarantined);
    fs::rename(posix("shared/sub"), posix("shared/sub.old"));
    fs::create_directory_symlink(posix("home"), posix("shared/sub"));
    quarantine_.show();
    list_.ticks = {true};
    quarantine_.Command21_Click();
    EXPECT_EQ(list_.restoreQuestions.size(), 2u);
    EXPECT_EQ(list_.warnings,
              std::vector<std::string>{"Not every ticked file was restored:\nC:\\shared\\sub\\b.exe "
                                       "could not be written: C:\\shared\\sub is now a link."});
    EXPECT_EQ(list_.rows.size(), 1u);
    expectVictimUntouched(name);
    EXPECT_FALSE(fs::exists(posix("home/b.exe")));
}

TEST_F(StorePagesTest, TheRestoreQuestionIsInTheCurrentLanguage)
{
    temp_.write("app/lang/english.ini", "[001]\r\n230=Occupied:\r\n232=Both\r\n");
    const response::RestoreQuestion question = response::restoreQuestion("C:\\x\\a.exe");
    // A text the file lacks is its English text.
    EXPECT_EQ(question.text, "Occupied:\nC:\\x\\a.exe\nKeep both? The restored file gets a free name beside it.");
    EXPECT_EQ(question.keepBoth, "Both");
    EXPECT_EQ(question.cancel, "Cancel");
}
