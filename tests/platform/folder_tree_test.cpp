// Deleting folder trees: read-only contents go, links are never followed.

#include "platform/folder_tree.h"

#include "support/deep_tree.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// Both deletes must remove the links themselves and leave home/own.txt with its content and
// read-only mode. RECYCLER matches the folder Recycler on disk regardless of case, and a missing
// tree gives false.
TEST(FolderTree, ATreeGoesWithReadOnlyContentsButNotWhatItsLinksNameRightOrLeft)
{
    testing_support::TempFolder temp;
    testing_support::DriveC drive(temp.path());
    temp.write("home/own.txt", "the user's file");
    fs::permissions(temp.path() / "home/own.txt", fs::perms(0444));
    temp.write("stick/Recycler/a/b/c/deep.exe", "x");
    temp.write("stick/Recycler/ro/file", "x");
    fs::permissions(temp.path() / "stick/Recycler/ro/file", fs::perms(0444));
    // The folder gets no write bit, so its file can only be removed once the folder is writable
    // again.
    fs::permissions(temp.path() / "stick/Recycler/ro", fs::perms(0555));
    // Links inside the tree point out to home, one at a folder and one at a file.
    fs::create_directory_symlink(temp.path() / "home", temp.path() / "stick/Recycler/home");
    fs::create_symlink(temp.path() / "home/own.txt", temp.path() / "stick/Recycler/own.txt");
    // The tree root is itself a link, so deleting that tree must remove only the link.
    fs::create_directory_symlink(temp.path() / "home", temp.path() / "stick/linked");

    EXPECT_TRUE(platform::DeleteFolderTree("C:\\stick\\RECYCLER"));
    EXPECT_TRUE(platform::DeleteFolderTree("C:\\stick\\linked"));

    // symlink_status does not follow links, so a link left behind still counts as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "stick/Recycler")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "stick/linked")));
    EXPECT_EQ(testing_support::contentOf(temp.path() / "home/own.txt"), "the user's file");
    EXPECT_EQ(fs::status(temp.path() / "home/own.txt").permissions(), fs::perms(0444));
    EXPECT_FALSE(platform::DeleteFolderTree("C:\\stick\\missing"));
}

// stick is a link, so C:\stick\docs is reached through it. The delete is refused and the report
// stays.
TEST(FolderTree, AFolderReachedThroughALinkIsNotDeleted)
{
    testing_support::TempFolder temp;
    testing_support::DriveC drive(temp.path());
    temp.write("home/docs/report.txt", "kept");
    fs::create_directory_symlink(temp.path() / "home", temp.path() / "stick");

    EXPECT_FALSE(platform::DeleteFolderTree("C:\\stick\\docs"));
    EXPECT_TRUE(fs::exists(temp.path() / "home/docs/report.txt"));
}

// With an empty rule, the survey still reports this thousand-level tree as only deletable, and the
// delete, called with a lowercase name, removes it whole.
TEST(FolderTree, ATreeOfAThousandLevelsGoesWhole)
{
    testing_support::TempFolder temp;
    testing_support::DriveC drive(temp.path());
    fs::create_directories(temp.path() / "stick/RECYCLER");
    testing_support::DeepTree tree(temp.path() / "stick/RECYCLER", 1000, 5, ".exe", "worm");

    EXPECT_EQ(platform::surveyFolderTree("C:\\stick\\RECYCLER", {}).contents, platform::TreeContents::OnlyDeletable);
    EXPECT_TRUE(platform::DeleteFolderTree("C:\\stick\\recycler"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "stick/RECYCLER")));
}

// The rule accepts only names ending in .exe. The survey reports the first other file with the
// on-disk spelling System even though the path asked for system. A missing tree reports
// Unreadable, and surveying deletes nothing. The delete then returns false because cv.doc stays,
// along with a and a\b, which hold it. run.exe, the folder a\c and the link a\home go, while the
// file home names is untouched.
TEST(FolderTree, FilesARuleRefusesStayWithTheFoldersHoldingThem)
{
    testing_support::TempFolder temp;
    testing_support::DriveC drive(temp.path());
    temp.write("stick/System/run.exe", "worm");
    temp.write("stick/System/a/b/cv.doc", "the user's letter");
    temp.write("stick/System/a/c/tool.exe", "worm");
    fs::create_directory_symlink(temp.path() / "home", temp.path() / "stick/System/a/home");
    temp.write("home/own.txt", "the user's file");
    const platform::DeletableFile programs = [](std::string_view name) { return name.ends_with(".exe"); };

    const platform::TreeSurvey survey = platform::surveyFolderTree("C:\\stick\\system", programs);
    EXPECT_EQ(survey.contents, platform::TreeContents::HoldsOther);
    EXPECT_EQ(survey.at, "C:\\stick\\System\\a\\b\\cv.doc");
    EXPECT_EQ(platform::surveyFolderTree("C:\\stick\\System\\a\\c", programs).contents,
              platform::TreeContents::OnlyDeletable);
    EXPECT_EQ(platform::surveyFolderTree("C:\\stick\\missing", programs).contents, platform::TreeContents::Unreadable);
    EXPECT_TRUE(fs::exists(temp.path() / "stick/System/run.exe")) << "looking changes nothing";

    EXPECT_FALSE(platform::DeleteFolderTree("C:\\stick\\System", programs));
    EXPECT_EQ(testing_support::contentOf(temp.path() / "stick/System/a/b/cv.doc"), "the user's letter");
    for (const char* gone : {"System/run.exe", "System/a/c", "System/a/home"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path() / "stick" / gone))) << gone;
    EXPECT_EQ(testing_support::contentOf(temp.path() / "home/own.txt"), "the user's file");
}
