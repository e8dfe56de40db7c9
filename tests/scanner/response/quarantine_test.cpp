// The quarantine store: copies, index, restore and delete.

#include "scanner/response/quarantine.h"

#include "platform/dates.h"
#include "scanner/response/response_fixture.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"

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

class QuarantineTest : public testing_support::ResponseTest {
protected:
    QuarantineStore store_{appFolder_};
};

}  // namespace

TEST_F(QuarantineTest, QuarantineThenRestoreGivesBackTheBytesAndPermissions)
{
    std::string bytes = "MZ";
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i % 251);
    const std::string path = threat("x/setup.exe", bytes);
    fs::permissions(posix("x/setup.exe"), static_cast<fs::perms>(0751));

    ASSERT_EQ(store_.QuarantineFile("setup.exe", path), QuarantineResult::Quarantined);
    EXPECT_FALSE(fs::exists(posix("x/setup.exe")));
    EXPECT_EQ(modeOf(app() / "qrnt"), 0700u);
    EXPECT_EQ(modeOf(app() / "qrnt/setup.exe.qrt"), 0600u);
    EXPECT_EQ(contentOf(app() / "qrnt/setup.exe.qrt"), bytes);
    EXPECT_EQ(contentOf(app() / "qrntfiles.sig"),
              "setup.exe|" + platform::todayShortDate() + "|" + path + "|setup.exe.qrt|751\r\n");

    std::vector<QuarantineRecord> records = store_.load();
    ASSERT_EQ(records.size(), 1u);
    auto result = store_.restore(records);
    EXPECT_EQ(result.done, 1u);
    EXPECT_EQ(contentOf(posix("x/setup.exe")), bytes);
    EXPECT_EQ(modeOf(posix("x/setup.exe")), 0751u);
    EXPECT_TRUE(folderNames(app() / "qrnt").empty());
    EXPECT_EQ(contentOf(app() / "qrntfiles.sig"), "\r\n");
    EXPECT_TRUE(store_.load().empty());
}

TEST_F(QuarantineTest, TwoThreatsNamedAlikeBothRestoreToTheirOwnPaths)
{
    const std::string first = threat("one/a.exe", "first");
    const std::string second = threat("two/a.exe", "second");
    ASSERT_EQ(store_.QuarantineFile("a.exe", first), QuarantineResult::Quarantined);
    ASSERT_EQ(store_.QuarantineFile("a.exe", second), QuarantineResult::Quarantined);
    EXPECT_EQ(folderNames(app() / "qrnt"), (std::vector<std::string>{"a.exe.2.qrt", "a.exe.qrt"}));

    EXPECT_EQ(store_.restore(store_.load()).done, 2u);
    EXPECT_EQ(contentOf(posix("one/a.exe")), "first");
    EXPECT_EQ(contentOf(posix("two/a.exe")), "second");
}

TEST_F(QuarantineTest, AFailingCopyLeavesTheThreatAndNoRecord)
{
    const std::string big = threat("x/big.exe", std::string(50000, 'b'));
    {
        FileSizeLimit fullDisk(4096);
        EXPECT_EQ(store_.QuarantineFile("big.exe", big), QuarantineResult::CopyFailed);
    }
    EXPECT_EQ(store_.QuarantineFile("gone.exe", "C:\\x\\gone.exe"), QuarantineResult::CopyFailed);
    EXPECT_EQ(contentOf(posix("x/big.exe")), std::string(50000, 'b'));
    EXPECT_TRUE(folderNames(app() / "qrnt").empty());
    EXPECT_FALSE(fs::exists(app() / "qrntfiles.sig"));
}

TEST_F(QuarantineTest, AnIndexThatCannotBeWrittenStaysWholeAndTheThreatStays)
{
    std::string index;
    for (int i = 0; i < 20; ++i)
        index += "old" + std::to_string(i) + ".exe|1/1/26|C:\\old" + std::to_string(i) + ".exe\r\n";
    temp_.write("app/qrntfiles.sig", index);
    const std::string small = threat("x/small.exe", "tiny");
    {
        // Room for the copy, not for the longer index.
        FileSizeLimit fullDisk(index.size());
        EXPECT_EQ(store_.QuarantineFile("small.exe", small), QuarantineResult::IndexFailed);
    }
    EXPECT_EQ(contentOf(app() / "qrntfiles.sig"), index);
    EXPECT_EQ(contentOf(posix("x/small.exe")), "tiny");
    EXPECT_TRUE(folderNames(app() / "qrnt").empty());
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

    std::vector<QuarantineRecord> records = store_.load();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], (QuarantineRecord{"b.exe", "2/1/26", "C:\\b.exe", "b.exe.qrt", std::nullopt}));

    // A new threat named like an old record gets a copy of its own.
    const std::string again = threat("two/a.exe", "new");
    fs::permissions(posix("two/a.exe"), static_cast<fs::perms>(0644));
    ASSERT_EQ(store_.QuarantineFile("a.exe", again), QuarantineResult::Quarantined);
    EXPECT_EQ(contentOf(app() / "qrnt/a.exe.qrt"), "aaa");

    EXPECT_EQ(store_.restore({records[1]}).done, 1u);
    EXPECT_EQ(contentOf(posix("b.exe")), "bbb");
    EXPECT_EQ(modeOf(posix("b.exe")), 0640u);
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

    auto removed = store_.remove({records[0], records[1]});
    EXPECT_EQ(removed.done, 2u);
    EXPECT_EQ(folderNames(app() / "qrnt"), std::vector<std::string>{"c.exe.qrt"});
    ASSERT_EQ(store_.load(), std::vector<QuarantineRecord>{records[2]});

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
        const char* refusedAt;  // empty: the file there is kept and nothing is written
    };
    const std::vector<Case> cases{
        {"the file's place is a link to the victim's start-up file",
         [this, name] { fs::create_symlink(posix("home/.bashrc"), posix("shared/sub/" + name)); },
         "C:\\shared\\sub\\nvtest-evil.exe"},
        {"its folder is a link to the victim's folder",
         [this] {
             fs::remove(posix("shared/sub"));
             fs::create_directory_symlink(posix("home"), posix("shared/sub"));
         },
         "C:\\shared\\sub"},
        {"a folder further up is a link",
         [this] {
             fs::rename(posix("shared"), posix("shared.old"));
             fs::create_directory_symlink(posix("home"), posix("shared"));
         },
         "C:\\shared"},
        {"a file of the victim's is there now",
         [this, name] { fs::copy_file(posix("home/" + name), posix("shared/sub/" + name)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QuarantineRecord& record : store_.load())
            ASSERT_EQ(store_.remove({record}).done, 1u);
        const std::string path = sharedThreat(name);
        ASSERT_EQ(store_.QuarantineFile(name, path), QuarantineResult::Quarantined);
        c.plant();

        const response::StoreActionResult result = store_.restore(store_.load());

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
        std::vector<std::string> asked;
        auto answer = [&asked](bool keepBoth) {
            return [&asked, keepBoth](const QuarantineRecord& record) {
                asked.push_back(record.path);
                return keepBoth;
            };
        };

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
        auto kept = store_.restore(store_.load(), answer(true));
        EXPECT_EQ(kept.done, 1u);
        EXPECT_EQ(contentOf(posix(c.relative)), "new");
        EXPECT_EQ(contentOf(posix(c.beside)), "other");
        std::string third = c.beside;
        third.replace(third.find("(2)"), 3, "(3)");
        EXPECT_EQ(contentOf(posix(third)), "threat");
        EXPECT_TRUE(store_.load().empty());
        EXPECT_TRUE(folderNames(app() / "qrnt").empty());
    }
}
