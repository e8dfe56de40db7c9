// The Quarantine and Recent scan pages over recorded lists.

#include "scanner/response/store_pages.h"

#include "platform/dates.h"
#include "scanner/response/history.h"
#include "scanner/response/response_fixture.h"
#include "support/file_contents.h"

#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace fs = std::filesystem;
using testing_support::contentOf;

namespace {

// Test double for the page view: it records each call a page makes and answers questions from the
// preset agree and keepBoth fields. Each row is kept as name, date and path joined by "|", with
// the note appended only when it is non-empty, so a test can compare whole rows as strings.
class RecordedList : public response::QuarantinePageView {
public:
    void clearRows() override
    {
        rows.clear();
        ticks.clear();
    }
    // Each added row gets an unticked entry, so ticks stays as long as rows. Tests overwrite ticks
    // before an action and must give one entry per shown row, because isTicked uses at(), which
    // throws for a row past the end.
    void addRow(std::string_view name, std::string_view date, std::string_view path, std::string_view note) override
    {
        rows.push_back(std::string(name) + "|" + std::string(date) + "|" + std::string(path)
                       + (note.empty() ? "" : "|" + std::string(note)));
        ticks.push_back(false);
    }
    bool isTicked(std::size_t row) const override { return ticks.at(row); }
    void setActionsEnabled(bool enabled) override { actionsEnabled = enabled; }
    void showWarning(std::string_view text) override { warnings.emplace_back(text); }
    // Each question is recorded before the preset answer is returned. This lets a test check that
    // a declined action still asked.
    bool confirm(response::Question question) override
    {
        questions.push_back(question);
        return agree;
    }
    void showDone(response::ActionDone done, std::size_t count) override { statusLines.emplace_back(done, count); }
    // Like confirm, this records the restore question first and then answers with keepBoth, which
    // is false unless a test sets it.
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

// Members are built in declaration order, so list_ and store_ exist before the pages that take
// them. Both pages draw into the same list_, so its rows are those of whichever page acted last.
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
    // With an empty store, show adds no rows and leaves the actions disabled.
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

    // Only b.exe is ticked. After the restore its file is back with its bytes, its row is gone
    // without another show, and the index drops from 3 records to 2.
    list_.ticks = {false, true, false};
    quarantine_.restoreTicked();
    EXPECT_EQ(contentOf(posix("x/b.exe")), "b.exe");
    EXPECT_EQ(list_.rows.size(), 2u);
    EXPECT_EQ(store_.load().size(), 2u);

    // Both remaining rows are ticked. Because agree defaults to true, the confirmation passes, the
    // list empties, the actions are disabled again and the qrnt copy folder is left empty.
    list_.ticks = {true, true};
    quarantine_.deleteTicked();
    EXPECT_TRUE(list_.rows.empty());
    EXPECT_FALSE(list_.actionsEnabled);
    EXPECT_TRUE(fs::is_empty(app() / "qrnt"));
}

TEST_F(StorePagesTest, ARecordWhoseCopyFieldIsRefusedSaysSoOnItsRow)
{
    // The index is written by hand. The second record's copy field "..\a.exe.qrt" climbs out of
    // the qrnt folder, so only that row carries a note when shown.
    temp_.write("app/qrntfiles.sig", "a.exe|1/1/26|C:\\a.exe|a.exe.qrt\r\nb.exe|1/1/26|C:\\b.exe|..\\a.exe.qrt\r\n");
    quarantine_.show();
    EXPECT_EQ(list_.rows,
              (std::vector<std::string>{"a.exe|1/1/26|C:\\a.exe",
                                        "b.exe|1/1/26|C:\\b.exe|its record "
                                        "names no copy in the quarantine folder"}));
    // Ticking only the refused row produces one warning that names the path and the refused copy
    // field, and nothing is written at b.exe's original place.
    list_.ticks = {false, true};
    quarantine_.restoreTicked();
    EXPECT_EQ(list_.warnings,
              std::vector<std::string>{"Not every ticked file was restored:\nC:\\b.exe could not be "
                                       "written: its record names no copy inside C:\\app\\qrnt "
                                       "(..\\a.exe.qrt)."});
    EXPECT_FALSE(fs::exists(posix("b.exe")));
}

TEST_F(StorePagesTest, ARestoreThatCannotWriteTheFileBackSaysWhichAndWhy)
{
    ASSERT_EQ(store_.QuarantineFile("a.exe", threat("x/a.exe", "a")), response::QuarantineResult::Quarantined);
    // The folder the file came from is now a regular file: nothing can be
    // written under it, not even by root.
    fs::remove_all(posix("x"));
    // A regular file now stands where the original folder was.
    temp_.write("x", "not a folder");
    quarantine_.show();
    list_.ticks = {true};

    quarantine_.restoreTicked();

    // The warning ends with the system's error text ("Not a directory"). The record and its row
    // both stay, so the restore can be tried again later.
    EXPECT_EQ(list_.warnings,
              std::vector<std::string>{
                  "Not every ticked file was restored:\nC:\\x\\a.exe could not be written: Not a directory."});
    EXPECT_EQ(list_.rows.size(), 1u);
    EXPECT_EQ(store_.load().size(), 1u);
}

TEST_F(StorePagesTest, RecentScanPageShowsTheHistoryAndClearsIt)
{
    // The second entry's note becomes a fourth field and shows as a fourth "|" part of its row.
    ASSERT_TRUE(response::AppendHistory("a.exe", "C:\\a.exe"));
    ASSERT_TRUE(response::AppendHistory("b.exe", "C:\\b.exe", "could not be deleted"));
    history_.show();
    const std::string today = platform::todayShortDate();
    EXPECT_EQ(list_.rows,
              (std::vector<std::string>{"a.exe|" + today + "|C:\\a.exe",
                                        "b.exe|" + today + "|C:\\b.exe|could not be deleted"}));

    // Once cleared, the next append starts a new threatlog.sig that holds only the new line, ended
    // by CRLF.
    history_.clearScanHistory();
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

    // Rows a and c are ticked, but the answer is no. The question is asked once, all three records
    // and their copies stay, and no status line is shown.
    list_.ticks = {true, false, true};
    list_.agree = false;
    quarantine_.deleteTicked();
    EXPECT_EQ(list_.questions, std::vector<response::Question>{response::Question::DeleteQuarantined});
    EXPECT_EQ(store_.load().size(), 3u);
    EXPECT_TRUE(fs::exists(app() / "qrnt/a.exe.qrt"));
    EXPECT_TRUE(list_.statusLines.empty());

    list_.agree = true;
    // After a yes, the two ticked copies and their records go, and one status line reports a count
    // of 2.
    quarantine_.deleteTicked();
    EXPECT_EQ(store_.load().size(), 1u);
    EXPECT_FALSE(fs::exists(app() / "qrnt/a.exe.qrt"));
    EXPECT_EQ(list_.statusLines, std::vector<Line>{Line(response::ActionDone::DeletedFromQuarantine, 2)});

    // A restore can be undone by quarantining again: no question.
    list_.ticks = {true};
    // The question count stays at 2, so restoring asked nothing. The status line reports one
    // restored file.
    quarantine_.restoreTicked();
    EXPECT_EQ(list_.questions.size(), 2u);
    EXPECT_EQ(list_.statusLines.back(), Line(response::ActionDone::Restored, 1));

    // Nothing ticked: nothing to ask about, nothing deleted.
    quarantine_.deleteTicked();
    // Even with no rows ticked, a status line with a count of 0 is still shown.
    EXPECT_EQ(list_.questions.size(), 2u);
    EXPECT_EQ(list_.statusLines.back(), Line(response::ActionDone::DeletedFromQuarantine, 0));
}

TEST_F(StorePagesTest, ClearingTheHistoryAsksFirstAndANoKeepsIt)
{
    ASSERT_TRUE(response::AppendHistory("a.exe", "C:\\a.exe"));
    history_.show();
    // A no to the clear question keeps the history file and the shown row, and gives no status
    // line.
    list_.agree = false;
    history_.clearScanHistory();
    EXPECT_EQ(list_.questions, std::vector<response::Question>{response::Question::ClearHistory});
    EXPECT_TRUE(fs::exists(app() / "threatlog.sig"));
    EXPECT_EQ(list_.rows.size(), 1u);
    EXPECT_TRUE(list_.statusLines.empty());

    list_.agree = true;
    // A yes removes threatlog.sig entirely rather than emptying it. The status line for a cleared
    // history always carries a count of 0.
    history_.clearScanHistory();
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
    // After quarantining, a new file with different bytes is written at the original place, so the
    // restore finds its target taken.
    temp_.write("shared/sub/" + name, "new");
    quarantine_.show();

    list_.ticks = {true};
    // keepBoth is still false, so the restore is declined. No warning is shown, the row stays, and
    // the newer file keeps its "new" bytes.
    quarantine_.restoreTicked();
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
    // Accepting restores the copy under a free name made by putting " (2)" before the extension:
    // "nvtest-a.exe" becomes "nvtest-a (2).exe". The newer file stays untouched and the row is
    // removed.
    quarantine_.restoreTicked();
    EXPECT_EQ(list_.restoreQuestions.size(), 2u);
    EXPECT_EQ(contentOf(posix("shared/sub/" + name)), "new");
    EXPECT_EQ(contentOf(posix("shared/sub/nvtest-a (2).exe")), "threat bytes");
    EXPECT_TRUE(list_.rows.empty());

    // Its folder is now a link to the victim's: refused by name, nothing asked.
    ASSERT_EQ(store_.QuarantineFile("b.exe", threat("shared/sub/b.exe")), response::QuarantineResult::Quarantined);
    // The original folder is moved aside and replaced by a directory link to "home". The restore
    // is refused with a warning that names the linked folder, no keep-both question is asked (the
    // count stays 2), and nothing appears under home.
    fs::rename(posix("shared/sub"), posix("shared/sub.old"));
    fs::create_directory_symlink(posix("home"), posix("shared/sub"));
    quarantine_.show();
    list_.ticks = {true};
    quarantine_.restoreTicked();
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
    // The language file gives texts 230 and 232 only. The path is placed on its own line between
    // the first text and the English closing sentence.
    temp_.write("app/lang/english.ini", "[001]\r\n230=Occupied:\r\n232=Both\r\n");
    const response::RestoreQuestion question = response::restoreQuestion("C:\\x\\a.exe");
    // A text the file lacks is its English text.
    EXPECT_EQ(question.text, "Occupied:\nC:\\x\\a.exe\nKeep both? The restored file gets a free name beside it.");
    EXPECT_EQ(question.keepBoth, "Both");
    EXPECT_EQ(question.cancel, "Cancel");
}

namespace {

// What can stand in the place of the history or the index, made by a test,
// and the reason the user is told.
struct Hostile {
    // Label used in SCOPED_TRACE so a failing case names its kind.
    const char* what;
    // Creates the hostile object at the given path, where a record file would be.
    std::function<void(const fs::path&)> make;
    // Phrase expected inside both the read warning and the write failure.
    std::string reason;
};

std::vector<Hostile> hostileFiles()
{
    // Each maker leaves something at the record file's path that is not a plain file of allowed
    // size: a FIFO, a symlink to /dev/zero (which never reaches an end), a folder, or an oversized
    // file.
    return {
        {"pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "it is a pipe"},
        {"link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }, "it is a link"},
        {"folder", [](const fs::path& file) { fs::create_directories(file / "x"); }, "it is a folder"},
        {"file past the cap",
         [](const fs::path& file) {
             // The file starts with one well-formed record and is then grown to one byte past
             // kMaxRecordFileBytes. The refusal therefore comes from the size alone, not from the
             // content.
             std::ofstream(file) << "a.exe|1/1/26|C:\\a.exe\r\n";
             fs::resize_file(file, response::kMaxRecordFileBytes + 1);
         },
         "it is larger than 16 MB"},
    };
}

}  // namespace

TEST_F(StorePagesTest, AHistoryOrIndexThatIsNoPlainFileOrTooLargeIsRefusedWithAMessage)
{
    // For each hostile kind, both the history and the index are replaced. remove_all comes first
    // because the previous kind may have left a folder or a FIFO there.
    for (const Hostile& hostile : hostileFiles()) {
        SCOPED_TRACE(hostile.what);
        for (const char* name : {"threatlog.sig", "qrntfiles.sig"}) {
            fs::remove_all(app() / name);
            hostile.make(app() / name);
        }
        // Warnings are cleared for each kind, so the expected list holds only this kind's two
        // messages: the history's first and the index's second, in the order the pages are shown.
        list_.warnings.clear();
        history_.show();
        EXPECT_TRUE(list_.rows.empty());
        quarantine_.show();
        EXPECT_TRUE(list_.rows.empty());
        EXPECT_FALSE(list_.actionsEnabled);
        EXPECT_EQ(list_.warnings,
                  (std::vector<std::string>{"C:\\app\\threatlog.sig was not read: " + hostile.reason + ".",
                                            "C:\\app\\qrntfiles.sig was not read: " + hostile.reason + "."}));

        // A quarantine never replaces an index it could not read: the threat stays.
        const std::string path = threat("x/a.exe", "threat");
        platform::WriteFailure failure;
        // A quarantine against the hostile index returns IndexFailed. The failure text reuses the
        // same reason with "could not be written", the threat keeps its bytes, and no copy is made
        // in qrnt.
        EXPECT_EQ(store_.QuarantineFile("a.exe", path, true, &failure), response::QuarantineResult::IndexFailed);
        EXPECT_EQ(failure.text(), "C:\\app\\qrntfiles.sig could not be written: " + hostile.reason + ".");
        EXPECT_EQ(contentOf(posix("x/a.exe")), "threat");
        EXPECT_FALSE(fs::exists(app() / "qrnt/a.exe.qrt"));
    }
}

TEST_F(StorePagesTest, LinesTooLongToBeRecordsAreLeftOutAndTold)
{
    // tooLong is one byte over kMaxRecordLineBytes and longest is exactly at it. The second
    // tooLong line carries separators and ends with a bare LF, so it is dropped whatever its
    // fields or line ending.
    const std::string tooLong(response::kMaxRecordLineBytes + 1, 'x');
    const std::string longest(response::kMaxRecordLineBytes, 'y');
    temp_.write("app/threatlog.sig",
                "a.exe|1/1/26|C:\\a.exe\r\n" + tooLong + "\r\n" + longest + "\r\n" + tooLong
                    + "|x|y\nb.exe|2/1/26|C:\\b.exe\r\n");
    history_.show();
    // Both over-long lines are dropped and counted (2, plural message). The longest allowed line
    // has no "|", so it shows as a name with empty date and path, which is why the row ends with
    // "||".
    EXPECT_EQ(list_.rows,
              (std::vector<std::string>{"a.exe|1/1/26|C:\\a.exe", longest + "||", "b.exe|2/1/26|C:\\b.exe"}));
    EXPECT_EQ(list_.warnings,
              std::vector<std::string>{"C:\\app\\threatlog.sig: 2 lines longer than 256 KB cannot be "
                                       "records and were left out."});

    // A copy is written for a.exe so its row is shown plainly. The single dropped line gets the
    // singular wording.
    temp_.write("app/qrntfiles.sig", "a.exe|1/1/26|C:\\a.exe\r\n" + tooLong + "\r\n");
    temp_.write("app/qrnt/a.exe.qrt", "a");
    quarantine_.show();
    EXPECT_EQ(list_.rows, std::vector<std::string>{"a.exe|1/1/26|C:\\a.exe"});
    EXPECT_EQ(list_.warnings.back(),
              "C:\\app\\qrntfiles.sig: 1 line longer than 256 KB cannot be records and was left out.");
}

TEST_F(StorePagesTest, AQuarantineThatWouldTakeTheIndexPastItsCapsLeavesTheThreat)
{
    const std::string path = threat("x/a.exe", "threat");
    // An index one record short of its cap.
    temp_.write("app/qrntfiles.sig", "");
    // The padding leaves fewer than 20 bytes of room, so a.exe's record with its date, path and
    // copy name cannot fit. The failed quarantine leaves the file size exactly as it was.
    fs::resize_file(app() / "qrntfiles.sig", response::kMaxRecordFileBytes - 20);
    platform::WriteFailure failure;
    EXPECT_EQ(store_.QuarantineFile("a.exe", path, true, &failure), response::QuarantineResult::IndexFailed);
    EXPECT_EQ(failure.text(),
              "C:\\app\\qrntfiles.sig could not be written: it would grow past 16 MB, the most the index may hold.");
    EXPECT_EQ(fs::file_size(app() / "qrntfiles.sig"), response::kMaxRecordFileBytes - 20);

    fs::remove(app() / "qrntfiles.sig");
    // One path component of kMaxRecordLineBytes characters makes the record line too long even for
    // an empty index. The threat stays in place and no index file is created.
    const std::string deepPath = "C:\\x\\" + std::string(response::kMaxRecordLineBytes, 'd') + "\\a.exe";
    EXPECT_EQ(store_.QuarantineFile("a.exe", deepPath, true, &failure), response::QuarantineResult::IndexFailed);
    EXPECT_EQ(failure.text(),
              "C:\\app\\qrntfiles.sig could not be written: the record would be longer than 256 KB, "
              "the most one record may hold.");
    EXPECT_EQ(contentOf(posix("x/a.exe")), "threat");
    EXPECT_FALSE(fs::exists(app() / "qrntfiles.sig"));
}
