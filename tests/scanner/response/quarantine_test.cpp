// The quarantine store: copies, index, restore and delete.

#include "scanner/response/quarantine.h"

#include "platform/dates.h"
#include "platform/files.h"
#include "scanner/response/response_fixture.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;
using response::QuarantineRecord;
using response::QuarantineResult;
using response::QuarantineStore;
using testing_support::contentOf;
using testing_support::FileSizeLimit;
using testing_support::folderNames;
using testing_support::modeOf;

namespace {

// Every test gets a fresh store built on the Windows path "C:\\app". Tests check the same files
// through app() and posix(), because threat() writes under temp_ and returns "C:\\" plus the same
// relative path. store_ is a member of the derived class, so it is built after the base's
// appFolder_ and drive_ exist.
class QuarantineTest : public testing_support::ResponseTest {
protected:
    QuarantineStore store_{appFolder_};
};

}  // namespace

TEST_F(QuarantineTest, QuarantineThenRestoreGivesBackTheBytesAndPermissions)
{
    std::string bytes = "MZ";
    // The "MZ" head plus 70000 bytes cycling through the values 0 to 250 makes a 70002-byte file,
    // so a copy that drops, repeats or reorders any part would not compare equal.
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i % 251);
    const std::string path = threat("x/setup.exe", bytes);
    // Mode 0751 is recorded as the last index field "751" and given back on restore, while the
    // copy itself is 0600 inside a 0700 folder.
    fs::permissions(posix("x/setup.exe"), static_cast<fs::perms>(0751));

    ASSERT_EQ(store_.QuarantineFile("setup.exe", path), QuarantineResult::Quarantined);
    EXPECT_FALSE(fs::exists(posix("x/setup.exe")));
    EXPECT_EQ(modeOf(app() / "qrnt"), 0700u);
    EXPECT_EQ(modeOf(app() / "qrnt/setup.exe.qrt"), 0600u);
    EXPECT_EQ(contentOf(app() / "qrnt/setup.exe.qrt"), bytes);
    // One index line is name|short date|Windows path|copy name|octal mode, ended by CRLF.
    EXPECT_EQ(contentOf(app() / "qrntfiles.sig"),
              "setup.exe|" + platform::todayShortDate() + "|" + path + "|setup.exe.qrt|751\r\n");

    std::vector<QuarantineRecord> records = store_.load();
    ASSERT_EQ(records.size(), 1u);
    auto result = store_.restore(records);
    EXPECT_EQ(result.done, 1u);
    EXPECT_EQ(contentOf(posix("x/setup.exe")), bytes);
    EXPECT_EQ(modeOf(posix("x/setup.exe")), 0751u);
    EXPECT_TRUE(folderNames(app() / "qrnt").empty());
    // Restoring the only record rewrites the index as a lone CRLF rather than deleting the file,
    // and load() then finds no records.
    EXPECT_EQ(contentOf(app() / "qrntfiles.sig"), "\r\n");
    EXPECT_TRUE(store_.load().empty());
}

TEST_F(QuarantineTest, TwoThreatsNamedAlikeBothRestoreToTheirOwnPaths)
{
    const std::string first = threat("one/a.exe", "first");
    const std::string second = threat("two/a.exe", "second");
    ASSERT_EQ(store_.QuarantineFile("a.exe", first), QuarantineResult::Quarantined);
    ASSERT_EQ(store_.QuarantineFile("a.exe", second), QuarantineResult::Quarantined);
    // The second copy of a name already in the folder gets ".2" before ".qrt", so the two records
    // keep apart copies and each restores to its own path.
    EXPECT_EQ(folderNames(app() / "qrnt"), (std::vector<std::string>{"a.exe.2.qrt", "a.exe.qrt"}));

    EXPECT_EQ(store_.restore(store_.load()).done, 2u);
    EXPECT_EQ(contentOf(posix("one/a.exe")), "first");
    EXPECT_EQ(contentOf(posix("two/a.exe")), "second");
}

TEST_F(QuarantineTest, AFailingCopyLeavesTheThreatAndNoRecord)
{
    const std::string big = threat("x/big.exe", std::string(50000, 'b'));
    {
        // The 4096-byte limit is below the 50000-byte threat, so the copy cannot be completed; it
        // must leave no partial copy behind.
        FileSizeLimit fullDisk(4096);
        EXPECT_EQ(store_.QuarantineFile("big.exe", big), QuarantineResult::CopyFailed);
    }
    // A path with no file behind it also gives CopyFailed, and that attempt creates no index
    // either.
    EXPECT_EQ(store_.QuarantineFile("gone.exe", "C:\\x\\gone.exe"), QuarantineResult::CopyFailed);
    EXPECT_EQ(contentOf(posix("x/big.exe")), std::string(50000, 'b'));
    EXPECT_TRUE(folderNames(app() / "qrnt").empty());
    EXPECT_FALSE(fs::exists(app() / "qrntfiles.sig"));
}

TEST_F(QuarantineTest, AnIndexThatCannotBeWrittenStaysWholeAndTheThreatStays)
{
    // Twenty older-format records, without copy or mode fields, make the index long enough that
    // the limit below can sit between the copy and the rewrite.
    std::string index;
    for (int i = 0; i < 20; ++i)
        index += "old" + std::to_string(i) + ".exe|1/1/26|C:\\old" + std::to_string(i) + ".exe\r\n";
    temp_.write("app/qrntfiles.sig", index);
    const std::string small = threat("x/small.exe", "tiny");
    {
        // Room for the copy, not for the longer index.
        FileSizeLimit fullDisk(index.size());
        // The limit equals the old index's size: the 4-byte copy fits, but the rewritten index,
        // one line longer, does not. IndexFailed then means the copy was taken back out, and
        // neither the index nor the threat changed.
        EXPECT_EQ(store_.QuarantineFile("small.exe", small), QuarantineResult::IndexFailed);
    }
    EXPECT_EQ(contentOf(app() / "qrntfiles.sig"), index);
    EXPECT_EQ(contentOf(posix("x/small.exe")), "tiny");
    EXPECT_TRUE(folderNames(app() / "qrnt").empty());
    // Only the copy folder and the index are left in the app folder, so a failed rewrite leaves no
    // other file beside them.
    EXPECT_EQ(folderNames(app()), (std::vector<std::string>{"qrnt", "qrntfiles.sig"}));
}

TEST_F(QuarantineTest, AnOlderIndexLoadsAndBlankLinesGoAtTheNextRewrite)
{
    temp_.write("app/qrntfiles.sig",
                "a.exe|1/1/26|C:\\one\\a.exe\r\n\r\n   \r\nb.exe|2/1/26|C:\\b.exe\r\nc.exe|3/1/26|C:\\c.exe\r\n");
    temp_.write("app/qrnt/a.exe.qrt", "aaa");
    temp_.write("app/qrnt/b.exe.qrt", "bbb");
    temp_.write("app/qrnt/c.exe.qrt", "ccc");
    fs::permissions(app() / "qrnt/b.exe.qrt", static_cast<fs::perms>(0640));
    fs::create_directories(posix("one"));

    // The empty line and the whitespace-only line are skipped, so three records load. An older
    // record takes "name.qrt" as its copy and has no mode.
    std::vector<QuarantineRecord> records = store_.load();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], (QuarantineRecord{"b.exe", "2/1/26", "C:\\b.exe", "b.exe.qrt", std::nullopt}));

    // A new threat named like an old record gets a copy of its own.
    const std::string again = threat("two/a.exe", "new");
    fs::permissions(posix("two/a.exe"), static_cast<fs::perms>(0644));
    // The older record already owns a.exe.qrt, so the new threat gets a.exe.2.qrt and the old copy
    // still holds "aaa".
    ASSERT_EQ(store_.QuarantineFile("a.exe", again), QuarantineResult::Quarantined);
    EXPECT_EQ(contentOf(app() / "qrnt/a.exe.qrt"), "aaa");

    // Record b has no mode, so the restored file keeps the copy's own 0640 mode. Its path C:\b.exe
    // maps to posix("b.exe").
    EXPECT_EQ(store_.restore({records[1]}).done, 1u);
    EXPECT_EQ(contentOf(posix("b.exe")), "bbb");
    EXPECT_EQ(modeOf(posix("b.exe")), 0640u);
    // The rewrite drops the blank lines and gives every older record its copy field but no mode.
    // The new record comes last.
    EXPECT_EQ(contentOf(app() / "qrntfiles.sig"),
              "a.exe|1/1/26|C:\\one\\a.exe|a.exe.qrt\r\nc.exe|3/1/26|C:\\c.exe|c.exe.qrt\r\n"
              "a.exe|"
                  + platform::todayShortDate() + "|C:\\two\\a.exe|a.exe.2.qrt|644\r\n");
}

TEST_F(QuarantineTest, DeleteRemovesCopiesAndRecordsAndAFailedRestoreKeepsBoth)
{
    for (const char* name : {"a.exe", "b.exe", "c.exe"})
        ASSERT_EQ(store_.QuarantineFile(name, threat(std::string("x/") + name, name)), QuarantineResult::Quarantined);
    std::vector<QuarantineRecord> records = store_.load();
    ASSERT_EQ(records.size(), 3u);

    // Removing two of three records deletes only those two copies and drops only their lines.
    auto removed = store_.remove({records[0], records[1]});
    EXPECT_EQ(removed.done, 2u);
    EXPECT_EQ(folderNames(app() / "qrnt"), std::vector<std::string>{"c.exe.qrt"});
    ASSERT_EQ(store_.load(), std::vector<QuarantineRecord>{records[2]});

    // With folder x gone, the restore of c.exe fails instead of recreating the folder. It counts
    // as failed and keeps both the record and the copy.
    fs::remove_all(posix("x"));
    auto restored = store_.restore({records[2]});
    EXPECT_EQ(restored.failed, 1u);
    EXPECT_EQ(store_.load(), std::vector<QuarantineRecord>{records[2]});
    EXPECT_EQ(contentOf(app() / "qrnt/c.exe.qrt"), "c.exe");
}

TEST_F(QuarantineTest, AFileMovedIntoTheThreatsPlaceDuringTheCopyIsLeftAlone)
{
    const std::string path = threat("shared/a.exe", "threat");
    temp_.write("home/a.exe", "victim");
    fs::permissions(posix("home/a.exe"), static_cast<fs::perms>(0444));
    // The threat is moved away and the victim's file moved into its place
    // once the copy is made.
    store_.beforeRemoval = [this] {
        fs::rename(posix("shared/a.exe"), posix("shared/elsewhere.exe"));
        fs::rename(posix("home/a.exe"), posix("shared/a.exe"));
    };

    // ThreatReplaced means the file now at the path is neither removed nor changed, mode 0444
    // included. The threat's copy and record stay, still naming the original path.
    EXPECT_EQ(store_.QuarantineFile("a.exe", path), QuarantineResult::ThreatReplaced);
    EXPECT_EQ(contentOf(posix("shared/a.exe")), "victim");
    EXPECT_EQ(modeOf(posix("shared/a.exe")), 0444u);
    EXPECT_EQ(contentOf(app() / "qrnt/a.exe.qrt"), "threat");
    ASSERT_EQ(store_.load().size(), 1u);
    EXPECT_EQ(store_.load()[0].path, path);
}

TEST_F(QuarantineTest, RestoreNeverWritesThroughALinkNorOverAFileThatIsNowThere)
{
    const std::string name = "nvtest-evil.exe";
    struct Case {
        const char* what;
        std::function<void()> plant;
        // refusedAt is the path part the failure reason must name as "now a link". When it is
        // empty, an ordinary file stands at the path, and the test checks only that the file was
        // kept.
        const char* refusedAt;  // empty: the file there is kept and nothing is written
    };
    const std::vector<Case> cases{
        {"the file's place is a link to the victim's start-up file",
         [this, name] { fs::create_symlink(posix("home/.bashrc"), posix("shared/sub/" + name)); },
         "C:\\shared\\sub\\nvtest-evil.exe"},
        {"its folder is a link to the victim's folder",
         [this] {
             // The threat's own folder is deleted and replaced by a link to home, where a file of
             // the same name exists.
             fs::remove(posix("shared/sub"));
             fs::create_directory_symlink(posix("home"), posix("shared/sub"));
         },
         "C:\\shared\\sub"},
        {"a folder further up is a link",
         [this] {
             // Renaming shared aside keeps its contents. sharedThreat deletes shared.old at the
             // start of the next round.
             fs::rename(posix("shared"), posix("shared.old"));
             fs::create_directory_symlink(posix("home"), posix("shared"));
         },
         "C:\\shared"},
        {"a file of the victim's is there now",
         [this, name] { fs::copy_file(posix("home/" + name), posix("shared/sub/" + name)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Records left from the previous case are removed first, so the load() below holds only
        // this round's record.
        for (const QuarantineRecord& record : store_.load())
            ASSERT_EQ(store_.remove({record}).done, 1u);
        const std::string path = sharedThreat(name);
        ASSERT_EQ(store_.QuarantineFile(name, path), QuarantineResult::Quarantined);
        c.plant();

        // Restore gets no callback here, so nothing is asked about an existing file.
        const response::StoreActionResult result = store_.restore(store_.load());

        // No case restores anything, and the victim's two read-only files keep their bytes and
        // mode.
        EXPECT_EQ(result.done, 0u);
        expectVictimUntouched(name);
        if (std::string(c.refusedAt).empty()) {
            EXPECT_EQ(contentOf(posix("shared/sub/" + name)), kVictimBytes);
        } else {
            ASSERT_EQ(result.failures.size(), 1u);
            EXPECT_EQ(result.failures[0].target, path);
            EXPECT_NE(result.failures[0].reason.find(std::string(c.refusedAt) + " is now a link"), std::string::npos)
                << result.failures[0].reason;
        }
        // In every case the record and its copy survive, so a refused restore loses nothing.
        EXPECT_EQ(store_.load().size(), 1u);
        EXPECT_EQ(contentOf(app() / "qrnt" / (name + ".qrt")), "threat bytes");
    }
}

TEST_F(QuarantineTest, AFileNowAtTheRestoredPathStaysAndTheRestoredOneTakesAFreeNameBesideIt)
{
    struct Case {
        const char* relative;
        const char* beside;
    } cases[] = {
        {"x/setup.exe", "x/setup (2).exe"},
        {"x/README", "x/README (2)"},
        {"x/.profile", "x/.profile (2)"},
        {"v1.2/tool", "v1.2/tool (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const std::string path = threat(c.relative, "threat");
        const std::string name = fs::path(c.relative).filename().string();
        ASSERT_EQ(store_.QuarantineFile(name, path), QuarantineResult::Quarantined);
        temp_.write(c.relative, "new");
        // asked collects the path of each record the callback was asked about, to show that
        // exactly one question came per restore.
        std::vector<std::string> asked;
        auto answer = [&asked](bool keepBoth) {
            return [&asked, keepBoth](const QuarantineRecord& record) {
                asked.push_back(record.path);
                return keepBoth;
            };
        };

        // A false answer counts the record as cancelled, neither done nor failed, and writes
        // nothing beside the file now there.
        auto cancelled = store_.restore(store_.load(), answer(false));
        EXPECT_EQ(cancelled.cancelled, 1u);
        EXPECT_EQ(cancelled.done + cancelled.failed, 0u);
        EXPECT_TRUE(cancelled.failures.empty());
        EXPECT_EQ(asked, std::vector<std::string>{path});
        EXPECT_EQ(contentOf(posix(c.relative)), "new");
        EXPECT_FALSE(fs::exists(posix(c.beside)));
        ASSERT_EQ(store_.load().size(), 1u);

        // The first free name beside it is taken, whatever has the others.
        temp_.write(c.beside, "other");
        // With " (2)" taken by another file, a true answer puts the restored file at " (3)". The
        // record and its copy are then gone.
        auto kept = store_.restore(store_.load(), answer(true));
        EXPECT_EQ(kept.done, 1u);
        EXPECT_EQ(contentOf(posix(c.relative)), "new");
        EXPECT_EQ(contentOf(posix(c.beside)), "other");
        std::string third = c.beside;
        // The expected third name is built from the " (2)" name by swapping "(2)" for "(3)".
        third.replace(third.find("(2)"), 3, "(3)");
        EXPECT_EQ(contentOf(posix(third)), "threat");
        EXPECT_TRUE(store_.load().empty());
        EXPECT_TRUE(folderNames(app() / "qrnt").empty());
    }
}

TEST_F(QuarantineTest, NamesWithLineBreaksOrBarsMakeOneRecordEachAndComeBack)
{
    // The first record, for setup.com, is the one the hostile names below imitate. Its copy is
    // setup.com.qrt.
    const std::string victim = threat("v/setup.com", "victim");
    ASSERT_EQ(store_.QuarantineFile("setup.com", victim), QuarantineResult::Quarantined);
    // POSIX names: the Windows form spells "|" as U+F07C; CR and LF stay.
    const std::vector<std::string> hostile = {"setup.com\nz.com", "setup.com\r\nsetup.com.qrt", "x\r", "\n", "a|b.exe",
                                              "|setup.com.qrt|"};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string folder = "h" + std::to_string(i);
        temp_.write(folder + "/" + hostile[i], hostile[i]);
        // windowsNameOf turns each POSIX name into the form a caller passes, per the comment
        // above. The path is built from that form.
        const std::string name = platform::windowsNameOf(hostile[i]);
        paths.push_back("C:\\" + folder + "\\" + name);
        ASSERT_EQ(store_.QuarantineFile(name, paths.back()), QuarantineResult::Quarantined) << i;
    }
    // A caller that gives "|" as it is gets the same record as with its Windows form.
    temp_.write("raw/c|d.exe", "raw");
    ASSERT_EQ(store_.QuarantineFile("c|d.exe", "C:\\raw\\c|d.exe"), QuarantineResult::Quarantined);

    const std::string index = contentOf(app() / "qrntfiles.sig");
    // One line break per record, hostile names plus the victim and the raw one, shows that no
    // name's CR, LF or bar split or merged index lines.
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), static_cast<long>(hostile.size() + 2));
    std::vector<QuarantineRecord> records = store_.load();
    ASSERT_EQ(records.size(), hostile.size() + 2);
    std::vector<std::string> copies;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        EXPECT_EQ(records[i + 1].name, platform::windowsNameOf(hostile[i])) << i;
        EXPECT_EQ(records[i + 1].path, paths[i]) << i;
        copies.push_back(records[i + 1].copyName);
    }
    EXPECT_EQ(records.back().path, "C:\\raw\\" + platform::windowsNameOf("c|d.exe"));
    copies.push_back(records[0].copyName);
    std::sort(copies.begin(), copies.end());
    // After sorting, no two neighbouring copy names are equal, so every record has a copy of its
    // own.
    EXPECT_EQ(std::adjacent_find(copies.begin(), copies.end()), copies.end());

    // Deleting the hostile records leaves the victim's copy; restoring gives
    // every file back where it was.
    const std::vector<QuarantineRecord> hostileRecords(records.begin() + 1, records.end() - 1);
    EXPECT_EQ(store_.restore({records.back()}).done, 1u);
    EXPECT_EQ(contentOf(posix("raw/c|d.exe")), "raw");
    // The first three hostile records are restored and the last three removed. The victim's single
    // record and copy must be left untouched.
    EXPECT_EQ(store_.restore({hostileRecords.begin(), hostileRecords.begin() + 3}).done, 3u);
    EXPECT_EQ(store_.remove({hostileRecords.begin() + 3, hostileRecords.end()}).done, 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(contentOf(posix("h" + std::to_string(i) + "/" + hostile[i])), hostile[i]) << i;
    ASSERT_EQ(store_.load(), std::vector<QuarantineRecord>{records[0]});
    EXPECT_EQ(folderNames(app() / "qrnt"), std::vector<std::string>{records[0].copyName});
    EXPECT_EQ(store_.restore(store_.load()).done, 1u);
    EXPECT_EQ(contentOf(posix("v/setup.com")), "victim");
}

TEST_F(QuarantineTest, ACopyFieldOutsideTheFolderOrTakenByAnotherRecordNamesNoCopy)
{
    temp_.write("app/qrnt/good.exe.qrt", "good");
    temp_.write("app/qrnt/sub/good.exe.qrt", "nested");
    temp_.write("app/outside", "outside");
    temp_.write("abs/target", "absolute");
    std::string index = "good.exe|1/1/26|C:\\good.exe|good.exe.qrt\r\n";
    // The copy fields cover parent references, absolute and drive paths, a drive-relative path, a
    // subfolder with either separator, a copy already owned by the first record, and that name in
    // other case.
    const std::vector<std::string> hostileCopies = {"../outside",
                                                    "..",
                                                    ".",
                                                    (temp_.path() / "abs/target").string(),
                                                    "C:\\abs\\target",
                                                    "C:outside",
                                                    "sub\\good.exe.qrt",
                                                    "sub/good.exe.qrt",
                                                    "good.exe.qrt",
                                                    "GOOD.exe.QRT"};
    for (std::size_t i = 0; i < hostileCopies.size(); ++i)
        index += "x.exe|1/1/26|C:\\t\\x" + std::to_string(i) + ".exe|" + hostileCopies[i] + "\r\n";
    // Older records without a copy field: the copy is name.qrt.
    index += "good.exe|1/1/26|C:\\t\\older.exe\r\n";
    // Here the copy is derived from the name, and the name reaches up out of the folder.
    index += "..\\..\\outside|1/1/26|C:\\t\\up.exe\r\n";
    temp_.write("app/qrntfiles.sig", index);

    std::vector<QuarantineRecord> records = store_.load();
    // One good record, ten from hostileCopies and the two older-format ones make 13.
    ASSERT_EQ(records.size(), hostileCopies.size() + 3);
    EXPECT_FALSE(records[0].copyRefused);
    const std::vector<QuarantineRecord> hostile(records.begin() + 1, records.end());
    for (const QuarantineRecord& record : hostile)
        EXPECT_TRUE(record.copyRefused) << record.copyName;

    // Every refused record fails to restore, and nothing is written at C:\t.
    auto restored = store_.restore(hostile);
    EXPECT_EQ(restored.done, 0u);
    EXPECT_EQ(restored.failed, hostile.size());
    EXPECT_FALSE(fs::exists(posix("t")));
    // Removing refused records drops their lines but deletes no file, so the nested copy, the
    // outside file and the absolute target all remain.
    auto removed = store_.remove(hostile);
    EXPECT_EQ(removed.done, hostile.size());
    EXPECT_EQ(store_.load(), std::vector<QuarantineRecord>{records[0]});
    EXPECT_EQ(contentOf(app() / "qrnt/good.exe.qrt"), "good");
    EXPECT_EQ(contentOf(app() / "qrnt/sub/good.exe.qrt"), "nested");
    EXPECT_EQ(contentOf(app() / "outside"), "outside");
    EXPECT_EQ(contentOf(posix("abs/target")), "absolute");
}
