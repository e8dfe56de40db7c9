// Exact copies with chosen permission bits, the private folder, and appends
// that a full disk cannot tear.

#include "platform/files.h"

#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testing_support::contentOf;
using testing_support::DriveC;
using testing_support::FileSizeLimit;
using testing_support::folderNames;
using testing_support::modeOf;
using testing_support::TempFolder;

namespace {

// A fresh temporary folder as drive C: for each test. temp_ is declared first, so it exists when
// drive_ is built and is destroyed after it.
class PrivateCopies : public ::testing::Test {
protected:
    TempFolder temp_;
    DriveC drive_{temp_.path()};
};

}  // namespace

TEST_F(PrivateCopies, CopiesTheBytesWithExactlyThePermissionsGiven)
{
    std::string bytes(200000, '\0');
    // i * 7 taken as a byte walks through all 256 values in every run of 256, since 7 is odd, so a
    // copy that shifts, drops or cuts bytes cannot match.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    temp_.write("src/tool.exe", bytes);

    ASSERT_EQ(platform::copyFileExact("C:\\src\\tool.exe", "C:\\tool.copy", 0600, false), platform::CopyResult::Copied);
    EXPECT_EQ(contentOf(temp_.path() / "tool.copy"), bytes);
    EXPECT_EQ(modeOf(temp_.path() / "tool.copy"), 0600u);

    temp_.write("dst/tool.exe", "old");
    ASSERT_EQ(platform::copyFileExact("C:\\tool.copy", "C:\\dst\\tool.exe", 0751, true), platform::CopyResult::Copied);
    EXPECT_EQ(contentOf(temp_.path() / "dst/tool.exe"), bytes);
    EXPECT_EQ(modeOf(temp_.path() / "dst/tool.exe"), 0751u);
    // Only tool.exe is in dst: the replace left no temporary file beside it.
    EXPECT_EQ(folderNames(temp_.path() / "dst"), std::vector<std::string>{"tool.exe"});
}

TEST_F(PrivateCopies, AFailedCopyLeavesNoFileAndKeepsAnExistingOne)
{
    temp_.write("big.exe", std::string(100000, 'x'));
    temp_.write("kept", "kept");
    EXPECT_EQ(platform::copyFileExact("C:\\missing.exe", "C:\\a.copy", 0600, false),
              platform::CopyResult::SourceUnreadable);
    // Without replace, an existing target is refused; a missing parent folder gives the same
    // result.
    EXPECT_EQ(platform::copyFileExact("C:\\big.exe", "C:\\kept", 0600, false), platform::CopyResult::CannotCreate);
    EXPECT_EQ(platform::copyFileExact("C:\\big.exe", "C:\\nofolder\\a.copy", 0600, false),
              platform::CopyResult::CannotCreate);
    {
        // With the size limit at 4096 bytes, the 100000-byte copy cannot be written whole; the
        // limit ends with this scope.
        FileSizeLimit fullDisk(4096);
        EXPECT_EQ(platform::copyFileExact("C:\\big.exe", "C:\\kept", 0600, true), platform::CopyResult::WriteFailed);
    }
    // The failed replace left the old file whole and no partial copy in the folder.
    EXPECT_EQ(contentOf(temp_.path() / "kept"), "kept");
    EXPECT_EQ(folderNames(temp_.path()), (std::vector<std::string>{"big.exe", "kept"}));
}

TEST_F(PrivateCopies, ALinkAtTheTargetIsNeverWrittenThrough)
{
    temp_.write("new.exe", "new");
    temp_.write("outside/victim", "the victim's file");
    fs::create_directory(temp_.path() / "app");
    fs::create_symlink(temp_.path() / "outside/victim", temp_.path() / "app/tool.exe");
    // A dangling link: its target does not exist yet.
    fs::create_symlink(temp_.path() / "outside/not-yet", temp_.path() / "app/dangling.exe");

    // Replacing: the copy takes the link's place.
    ASSERT_EQ(platform::copyFileExact("C:\\new.exe", "C:\\app\\tool.exe", 0755, true), platform::CopyResult::Copied);
    EXPECT_FALSE(fs::is_symlink(temp_.path() / "app/tool.exe"));
    EXPECT_EQ(contentOf(temp_.path() / "app/tool.exe"), "new");
    EXPECT_EQ(contentOf(temp_.path() / "outside/victim"), "the victim's file");
    // Not replacing: a link, even one naming nothing yet, is an existing target.
    EXPECT_EQ(platform::copyFileExact("C:\\new.exe", "C:\\app\\dangling.exe", 0600, false),
              platform::CopyResult::CannotCreate);
    // Refusing the dangling link also means nothing was created at the place it names.
    EXPECT_FALSE(fs::exists(temp_.path() / "outside/not-yet"));
    EXPECT_EQ(folderNames(temp_.path() / "outside"), std::vector<std::string>{"victim"});
}

TEST_F(PrivateCopies, ThePrivateFolderIsTheOwnersAlone)
{
    ASSERT_TRUE(platform::createPrivateFolder("C:\\qrnt"));
    EXPECT_EQ(modeOf(temp_.path() / "qrnt"), 0700u);
    // Opening the folder to all; a second create must narrow it back to 0700.
    fs::permissions(temp_.path() / "qrnt", fs::perms::all);
    ASSERT_TRUE(platform::createPrivateFolder("C:\\qrnt"));
    EXPECT_EQ(modeOf(temp_.path() / "qrnt"), 0700u);
    temp_.write("file", "");
    // A file already at the name is not a folder, so the call fails.
    EXPECT_FALSE(platform::createPrivateFolder("C:\\file"));
}

TEST_F(PrivateCopies, AnAppendIsWholeOrNothing)
{
    ASSERT_TRUE(platform::appendToFile("C:\\log.txt", "one\r\n"));
    ASSERT_TRUE(platform::appendToFile("C:\\log.txt", "two\r\n"));
    {
        FileSizeLimit fullDisk(4096);
        // 8000 bytes cannot fit under the 4096-byte limit; the append is refused and nothing of it
        // stays.
        EXPECT_FALSE(platform::appendToFile("C:\\log.txt", std::string(8000, 'x')));
    }
    EXPECT_EQ(contentOf(temp_.path() / "log.txt"), "one\r\ntwo\r\n");
    // A missing folder is not created for the log.
    EXPECT_FALSE(platform::appendToFile("C:\\nofolder\\log.txt", "x"));
}
