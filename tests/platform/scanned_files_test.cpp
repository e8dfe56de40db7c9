// Acting on paths from a scan after someone else changed them: a link put in
// the place of the file or of one of its folders, a file moved into the
// threat's place. The victim's files must come out unchanged every time.

#include "platform/scanned_files.h"

#include "support/file_contents.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <stdio.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::PathRefusal;
using platform::PlaceResult;
using platform::RemoveResult;
using platform::ScannedFile;
using testing_support::contentOf;
using testing_support::DriveC;
using testing_support::folderNames;
using testing_support::modeOf;
using testing_support::TempFolder;

namespace {

// Drive C: holds a group folder "shared" where the threat was found, the
// victim's "home" and another folder of the victim, "other".
class ScannedFiles : public ::testing::Test {
protected:
    // Each test starts with the victim's two files, the stored copy of the threat, and an empty
    // shared/sub where cases plant their changes.
    ScannedFiles()
    {
        temp_.write("home/.bashrc", kVictim);
        temp_.write("other/a.exe", kVictim);
        temp_.write("store/a.exe.qrt", kThreat);
        fs::create_directories(temp_.path() / "shared/sub");
    }

    fs::path at(const std::string& relative) const { return temp_.path() / relative; }
    // The victim's files hold what they held, and nothing was added beside them.
    void expectVictimUntouched() const
    {
        EXPECT_EQ(contentOf(at("home/.bashrc")), kVictim);
        EXPECT_EQ(contentOf(at("other/a.exe")), kVictim);
        // Listing the folders catches a temporary or extra file left beside the victim's, which
        // the content checks alone would miss.
        EXPECT_EQ(folderNames(at("home")), std::vector<std::string>{".bashrc"});
        EXPECT_EQ(folderNames(at("other")), std::vector<std::string>{"a.exe"});
    }

    static constexpr const char* kVictim = "victim's own bytes";
    static constexpr const char* kThreat = "MZ threat bytes";
    TempFolder temp_;
    // drive_ is declared after temp_, so it is built from a folder that already exists; swapping
    // the two declarations would hand it a path from an unconstructed member.
    DriveC drive_{temp_.path()};
};

// One hostile change to the tree, with the placeFile outcome it must cause; the open test reuses
// the cases and expects an open file exactly where this is Exists.
struct HostileCase {
    const char* what;
    std::function<void(const fs::path& root)> plant;
    PlaceResult placed;
    // refusal and refusedAt are only checked for Refused cases; refusedAt is the drive path of the
    // link that stopped the walk, which is the highest link on the path.
    PathRefusal refusal;  // for Refused
    const char* refusedAt;
};

const std::vector<HostileCase>& hostileCases()
{
    // Built once and shared by both tests; each plant receives the temporary root.
    static const std::vector<HostileCase> cases{
        {"nothing planted", [](const fs::path&) {}, PlaceResult::Placed, {}, ""},
        {"the file is a link to the victim's start-up file",
         [](const fs::path& root) { fs::create_symlink(root / "home/.bashrc", root / "shared/sub/a.exe"); },
         PlaceResult::Refused, PathRefusal::ThroughLink, "C:\\shared\\sub\\a.exe"},
        {"the file is a link to a file the victim has not made yet",
         [](const fs::path& root) { fs::create_symlink(root / "home/.profile", root / "shared/sub/a.exe"); },
         PlaceResult::Refused, PathRefusal::ThroughLink, "C:\\shared\\sub\\a.exe"},
        {"its folder is a link to another folder",
         [](const fs::path& root) {
             // remove only deletes an empty folder, which sub is here because the loop recreates
             // it before planting.
             fs::remove(root / "shared/sub");
             fs::create_directory_symlink(root / "other", root / "shared/sub");
         },
         PlaceResult::Refused, PathRefusal::ThroughLink, "C:\\shared\\sub"},
        {"a folder further up is a link",
         [](const fs::path& root) {
             // shared is moved aside, not deleted, so only the link now stands at C:\shared.
             fs::rename(root / "shared", root / "shared.old");
             fs::create_directory_symlink(root / "home", root / "shared");
             // With home/sub present, C:\shared\sub resolves to a real folder through the link, so
             // the link is the only reason left to refuse; it is removed again before
             // expectVictimUntouched.
             fs::create_directory(root / "home/sub");
         },
         PlaceResult::Refused, PathRefusal::ThroughLink, "C:\\shared"},
        {"its folder is gone",
         [](const fs::path& root) { fs::remove(root / "shared/sub"); },
         PlaceResult::CannotCreate,
         {},
         ""},
        {"its folder is a file now",
         [](const fs::path& root) {
             fs::remove(root / "shared/sub");
             std::ofstream(root / "shared/sub") << "a file";
         },
         PlaceResult::CannotCreate,
         {},
         ""},
        {"a file of the victim's was moved there",
         [](const fs::path& root) { fs::copy_file(root / "other/a.exe", root / "shared/sub/a.exe"); },
         PlaceResult::Exists,
         {},
         ""},
        {"a hard link to the victim's file is there",
         [](const fs::path& root) { fs::create_hard_link(root / "other/a.exe", root / "shared/sub/a.exe"); },
         PlaceResult::Exists,
         {},
         ""},
    };
    return cases;
}

}  // namespace

TEST_F(ScannedFiles, APlacedCopyNeverGoesThroughALinkNorReplacesAFile)
{
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave links, renamed folders and files behind, so the tree is rebuilt
        // before each plant.
        fs::remove_all(at("shared"));
        fs::remove_all(at("shared.old"));
        fs::remove_all(at("home/sub"));
        fs::create_directories(at("shared/sub"));
        c.plant(temp_.path());
        // Taken before placement so the check below can show that placeFile neither added a hard
        // link to the victim's file nor broke an existing one.
        const bool hardLinked = fs::exists(at("shared/sub/a.exe")) && fs::hard_link_count(at("other/a.exe")) > 1;

        const platform::Placement placement =
            platform::placeFile("C:\\store\\a.exe.qrt", "C:\\shared\\sub\\a.exe", 0750);
        EXPECT_EQ(placement.result, c.placed);
        if (c.placed == PlaceResult::Refused) {
            ASSERT_TRUE(placement.problem);
            EXPECT_EQ(placement.problem->refusal, c.refusal);
            EXPECT_EQ(placement.problem->at, c.refusedAt);
        }
        if (c.placed == PlaceResult::Placed) {
            EXPECT_EQ(contentOf(at("shared/sub/a.exe")), kThreat);
            EXPECT_EQ(modeOf(at("shared/sub/a.exe")), 0750u);
        }
        // Skipped when sub is a link into "other", whose listing expectVictimUntouched already
        // checks; otherwise one name at most (the planted file or the placed copy) may remain.
        if (fs::is_directory(at("shared/sub")) && !fs::is_symlink(at("shared/sub"))) {
            EXPECT_LE(folderNames(at("shared/sub")).size(), 1u) << "a new file was left beside it";
        }
        EXPECT_EQ(hardLinked, fs::hard_link_count(at("other/a.exe")) > 1);
        fs::remove(at("home/sub"));
        expectVictimUntouched();
    }
}

TEST_F(ScannedFiles, AScannedFileIsOpenedOnlyWhenNoPartOfItsPathIsALink)
{
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.what);
        fs::remove_all(at("shared"));
        fs::remove_all(at("shared.old"));
        fs::remove_all(at("home/sub"));
        fs::create_directories(at("shared/sub"));
        c.plant(temp_.path());

        ScannedFile file("C:\\shared\\sub\\a.exe");
        // Only a regular file at the path itself is opened.
        EXPECT_EQ(file.isOpen(), c.placed == PlaceResult::Exists);
        if (c.placed == PlaceResult::Refused) {
            EXPECT_FALSE(file.isOpen());
            ASSERT_TRUE(file.problem());
            EXPECT_EQ(file.problem()->refusal, c.refusal);
            EXPECT_EQ(file.problem()->at, c.refusedAt);
            // Every operation on a refused file must fail without touching what the link points
            // to.
            EXPECT_FALSE(file.setAttributes(platform::FILE_ATTRIBUTE_ARCHIVE));
            EXPECT_EQ(file.remove(), RemoveResult::Failed);
            EXPECT_EQ(file.copyTo("C:\\store\\copy", 0600), platform::CopyResult::SourceUnreadable);
        }
        fs::remove(at("home/sub"));
        expectVictimUntouched();
    }
}

TEST_F(ScannedFiles, WhatIsNotARegularFileIsNotOpened)
{
    fs::create_directory(at("shared/sub/folder.exe"));
    ASSERT_EQ(::mkfifo(at("shared/sub/pipe.exe").c_str(), 0600), 0);
    // C:\shared is an existing folder, so it is refused as NotAFile like the planted folder and
    // pipe.
    for (const char* path : {"C:\\shared\\sub\\folder.exe", "C:\\shared\\sub\\pipe.exe", "C:\\shared"}) {
        ScannedFile file(path);
        ASSERT_TRUE(file.problem()) << path;
        EXPECT_EQ(file.problem()->refusal, PathRefusal::NotAFile) << path;
    }
    // No drive Q: is set up in this fixture.
    ScannedFile unknownDrive("Q:\\a.exe");
    ASSERT_TRUE(unknownDrive.problem());
    EXPECT_EQ(unknownDrive.problem()->refusal, PathRefusal::UnknownDrive);
}

TEST_F(ScannedFiles, NamesAreFoundWithoutRegardToCaseAndTheDrivesOwnRootMayBeALink)
{
    temp_.write("shared/sub/Setup.EXE", kThreat);
    // Every path part differs in case from the name on disk, yet the file is found and removal
    // deletes Setup.EXE.
    ScannedFile file("C:\\SHARED\\Sub\\setup.exe");
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.remove(), RemoveResult::Removed);
    EXPECT_FALSE(fs::exists(at("shared/sub/Setup.EXE")));

    // A drive whose root is a link, as "/tmp" may be: the walk starts behind it.
    fs::create_directory_symlink(temp_.path(), at("other/drive"));
    // The walk starts at the drive's root, so the link at other/drive, which leads to the
    // temporary root, is not counted as a link in the path.
    DriveC linkedDrive(at("other/drive"));
    EXPECT_EQ(platform::placeFile("C:\\store\\a.exe.qrt", "C:\\shared\\sub\\setup.exe", 0600).result,
              PlaceResult::Placed);
    // The new file takes the lower-case name given, since Setup.EXE was removed above.
    EXPECT_EQ(contentOf(at("shared/sub/setup.exe")), kThreat);
}

TEST_F(ScannedFiles, AFileMovedIntoTheThreatsPlaceAfterItWasOpenedIsLeftAlone)
{
    temp_.write("shared/sub/a.exe", kThreat);
    ScannedFile file("C:\\shared\\sub\\a.exe");
    ASSERT_TRUE(file.isOpen());
    // The copy is taken while the opened file is still the threat.
    ASSERT_EQ(file.copyTo("C:\\store\\copy", 0600), platform::CopyResult::Copied);

    // The threat is moved away and the victim's file moved into its place.
    fs::rename(at("shared/sub/a.exe"), at("shared/moved.exe"));
    fs::copy_file(at("other/a.exe"), at("shared/sub/a.exe"));
    // Replaced means the opened file no longer has this name, so what stands there now is left as
    // it is.
    EXPECT_EQ(file.remove(), RemoveResult::Replaced);
    EXPECT_EQ(contentOf(at("shared/sub/a.exe")), kVictim);
    EXPECT_EQ(contentOf(at("store/copy")), kThreat);

    // Attributes are reset on the file that was opened, not on what the
    // path names now.
    fs::permissions(at("shared/sub/a.exe"), fs::perms(0444));
    fs::permissions(at("shared/moved.exe"), fs::perms(0444));
    // The reset lands on the opened file, now moved.exe, turning 0444 into 0644, while the
    // victim's copy keeps 0444.
    EXPECT_TRUE(file.setAttributes(platform::FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(modeOf(at("shared/sub/a.exe")), 0444u);
    EXPECT_EQ(modeOf(at("shared/moved.exe")), 0644u);
}

TEST_F(ScannedFiles, ANameSwappedBackAndForthWhileTheThreatIsRemovedNeverCostsTheVictimsFile)
{
    const fs::path threat = at("shared/sub/a.exe");
    const fs::path victim = at("shared/sub/b.txt");
    // Many rounds give the swapping thread many chances to land between the steps of remove.
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        temp_.write("shared/sub/a.exe", kThreat);
        temp_.write("shared/sub/b.txt", kVictim);
        ScannedFile file("C:\\shared\\sub\\a.exe");
        ASSERT_TRUE(file.isOpen());
        // The two names trade their files over and over meanwhile.
        std::atomic<bool> stop{false};
        // RENAME_EXCHANGE trades both names in one step, so each name always holds one of the two
        // files; its errors are ignored and it spins until stopped.
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, threat.c_str(), AT_FDCWD, victim.c_str(), RENAME_EXCHANGE);
        });
        const RemoveResult result = file.remove();
        stop = true;
        swapper.join();

        std::vector<std::string> left;
        for (const std::string& name : folderNames(at("shared/sub")))
            left.push_back(contentOf(at("shared/sub") / name));
        // Which name ends up holding which file varies, so only the sorted contents are compared.
        std::sort(left.begin(), left.end());
        // Removed must leave only the victim's bytes, under either name; any other result must
        // leave both files, and the victim's file is never the one lost.
        if (result == RemoveResult::Removed)
            ASSERT_EQ(left, std::vector<std::string>{kVictim});
        else
            ASSERT_EQ(left, (std::vector<std::string>{kThreat, kVictim})) << int(result);
        // Both names are cleared so the next round writes fresh files.
        fs::remove(threat);
        fs::remove(victim);
    }
}

TEST_F(ScannedFiles, AFolderSwappedForALinkAfterTheOpenLeavesTheLinkedFolderAlone)
{
    temp_.write("shared/sub/a.exe", kThreat);
    ScannedFile file("C:\\shared\\sub\\a.exe");
    ASSERT_TRUE(file.isOpen());

    fs::rename(at("shared/sub"), at("shared/sub.old"));
    // "other" also holds an a.exe, which the new link would show under the old path.
    fs::create_directory_symlink(at("other"), at("shared/sub"));
    // Removal acts in the folder that was opened, now sub.old, not in whatever the path names now.
    EXPECT_EQ(file.remove(), RemoveResult::Removed);
    EXPECT_FALSE(fs::exists(at("shared/sub.old/a.exe")));
    expectVictimUntouched();
    // A second removal finds nothing left and reports Gone.
    EXPECT_EQ(file.remove(), RemoveResult::Gone);
}

TEST_F(ScannedFiles, AReadOnlyFileIsNotRemovedUntilItsAttributesAreReset)
{
    temp_.write("shared/sub/a.exe", kThreat);
    fs::permissions(at("shared/sub/a.exe"), fs::perms(0444));
    ScannedFile file("C:\\shared\\sub\\a.exe");
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.permissions(), 0444u);
    // A read-only file is refused until setAttributes clears that state, even though its folder is
    // writable.
    EXPECT_EQ(file.remove(), RemoveResult::Failed);
    EXPECT_TRUE(file.setAttributes(platform::FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(file.remove(), RemoveResult::Removed);
    EXPECT_FALSE(fs::exists(at("shared/sub/a.exe")));
}

// A running program whose file was deleted is opened through its process
// and stays readable once the process has ended. A process whose file still
// has its name (as when the process id went to another program meanwhile)
// is not taken for it, and an ended process gives nothing.
TEST_F(ScannedFiles, AProcessImageIsOpenedOnlyWhenItsFileHasNoNameLeft)
{
    const fs::path program = at("shared/sub/a.exe");
    // The program is copied under the drive so its running image has a C: path that can later lose
    // its name.
    fs::copy_file("/bin/sleep", program);
    const std::string bytes = contentOf(program);
    const pid_t child = ::fork();
    // _exit avoids running the test framework's cleanup in the child if exec fails.
    if (child == 0) {
        ::execl(program.c_str(), "a.exe", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const fs::path link = fs::path("/proc") / std::to_string(child) / "exe";
    std::error_code ec;
    // Waits up to 500 × 10 ms = 5 s until /proc/<pid>/exe names the program, meaning exec has
    // finished; the error_code keeps read_symlink from throwing before then.
    for (int tries = 0; tries < 500 && fs::read_symlink(link, ec) != program; ++tries)
        ::usleep(10000);
    // The /proc link is turned into the Windows-style path that processImage takes.
    const std::string image = platform::toWindowsPath(link);

    EXPECT_FALSE(ScannedFile::processImage(image).isOpen()) << "its file still has its name";
    fs::remove(program);
    // Opened while the process still runs; the kill and reap that follow test that the handle
    // outlives it.
    const ScannedFile opened = ScannedFile::processImage(image);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(opened.isOpen());
    EXPECT_EQ(opened.copyTo("C:\\store\\image.qrt", 0600), platform::CopyResult::Copied);
    // The copy made after the process ended still holds every byte of the original program.
    EXPECT_EQ(contentOf(at("store/image.qrt")), bytes);
    // The image has no name left, so there is nothing to remove and Gone is reported.
    EXPECT_EQ(opened.remove(), RemoveResult::Gone);
    EXPECT_FALSE(ScannedFile::processImage(image).isOpen()) << "the process has ended";
    expectVictimUntouched();
}
