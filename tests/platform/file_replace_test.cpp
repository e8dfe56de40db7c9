#include "platform/files.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::ReplaceResult;
using testing_support::contentOf;
using testing_support::DriveC;
using testing_support::folderNames;
using testing_support::TempFolder;

TEST(WriteFileReplacing, CreatesOrReplacesKeepingPermissionsAndLeavesNothingBeside)
{
    TempFolder temp;
    DriveC drive(temp.path());

    ASSERT_EQ(platform::writeFileReplacing("C:\\new.sig", "fresh"), ReplaceResult::Written);
    EXPECT_EQ(contentOf(temp.path() / "new.sig"), "fresh");

    fs::path old = temp.write("Old.sig", "a much longer old content");
    ::chmod(old.c_str(), 0640);
    ASSERT_EQ(platform::writeFileReplacing("C:\\old.sig", "short"), ReplaceResult::Written);
    EXPECT_EQ(contentOf(old), "short");
    struct stat st {};
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_EQ(folderNames(temp.path()), (std::vector<std::string>{"Old.sig", "new.sig"}));
}

TEST(WriteFileReplacing, ThroughALinkReplacesTheFileItNames)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path real = temp.write("store/data.sig", "old");
    fs::create_symlink(real, temp.path() / "link.sig");

    ASSERT_EQ(platform::writeFileReplacing("C:\\link.sig", "new"), ReplaceResult::Written);
    EXPECT_TRUE(fs::is_symlink(temp.path() / "link.sig"));
    EXPECT_EQ(contentOf(real), "new");
}

TEST(WriteFileReplacing, RefusesFoldersAndUnknownDrivesWithoutTouchingAnything)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::create_directory(temp.path() / "dir");
    temp.write("dir/inside", "x");

    EXPECT_EQ(platform::writeFileReplacing("C:\\dir", "x"), ReplaceResult::CannotCreate);
    EXPECT_EQ(platform::writeFileReplacing("Q:\\file", "x"), ReplaceResult::CannotCreate);
    EXPECT_EQ(platform::writeFileReplacing("C:\\missing\\file", "x"), ReplaceResult::CannotCreate);
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"dir"});
    EXPECT_EQ(folderNames(temp.path() / "dir"), std::vector<std::string>{"inside"});
}

TEST(WriteFileReplacing, AWriteThatFailsPartWayLeavesTheOldFile)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("data.sig", "old content");

    ReplaceResult result;
    {
        testing_support::FileSizeLimit limit(64);
        result = platform::writeFileReplacing("C:\\data.sig", std::string(1000, 'n'));
    }
    EXPECT_EQ(result, ReplaceResult::WriteFailed);
    EXPECT_EQ(contentOf(file), "old content");
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"data.sig"});
}

TEST(WriteFileReplacing, KeepsTheOwnerOfAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files to other users";
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("data.sig", "old");
    ASSERT_EQ(::chown(file.c_str(), 4321, 4321), 0);

    ASSERT_EQ(platform::writeFileReplacing("C:\\data.sig", "new"), ReplaceResult::Written);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
}
