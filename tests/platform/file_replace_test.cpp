/*
 * Tests writeFileReplacing and FileReplacement, which write a file's new content into a separate
 * file and put it in place as a whole. DriveC maps C: onto a temporary folder, and folderNames
 * checks that no stray file remains beside the target. The cases cover permissions and owner kept,
 * links followed, hard links refused, a write cut short by a size limit, and leftovers of dead
 * writers removed, plus root-only runs as another user through fork. A FileReplacement is written,
 * finished and then committed, and the old bytes stay visible until the commit.
 */
#include "platform/files.h"
#include "support/file_contents.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::ReplaceResult;
using testing_support::contentOf;
using testing_support::DriveC;
using testing_support::folderNames;
using testing_support::modeOf;
using testing_support::TempFolder;

TEST(WriteFileReplacing, CreatesOrReplacesKeepingPermissionsAndLeavesNothingBeside)
{
    TempFolder temp;
    DriveC drive(temp.path());

    // Written also covers a file that did not exist before.
    ASSERT_EQ(platform::writeFileReplacing("C:\\new.sig", "fresh"), ReplaceResult::Written);
    EXPECT_EQ(contentOf(temp.path() / "new.sig"), "fresh");

    // The file is created as Old.sig and reached as old.sig, so the name is matched without regard
    // to case; the shorter new content shows the whole file is replaced.
    fs::path old = temp.write("Old.sig", "a much longer old content");
    ::chmod(old.c_str(), 0640);
    ASSERT_EQ(platform::writeFileReplacing("C:\\old.sig", "short"), ReplaceResult::Written);
    EXPECT_EQ(contentOf(old), "short");
    EXPECT_EQ(modeOf(old), 0640u);

    // The listing is in byte order, where capitals come first; no temporary file is left.
    EXPECT_EQ(folderNames(temp.path()), (std::vector<std::string>{"Old.sig", "new.sig"}));
}

TEST(WriteFileReplacing, ThroughALinkReplacesTheFileItNames)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path real = temp.write("store/data.sig", "old");
    fs::create_symlink(real, temp.path() / "link.sig");

    // The link stays a link and the file it names gets the new content.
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

    // A folder, an unknown drive and a missing parent folder all give CannotCreate, and the two
    // listings show nothing was created or changed.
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
        // The size limit of 64 bytes makes the write of 1000 bytes fail part way; the limit ends
        // with its scope, before the checks.
        testing_support::FileSizeLimit limit(64);
        result = platform::writeFileReplacing("C:\\data.sig", std::string(1000, 'n'));
    }
    EXPECT_EQ(result, ReplaceResult::WriteFailed);
    EXPECT_EQ(contentOf(file), "old content");
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"data.sig"});
}

TEST(FileReplacement, TheFileKeepsItsOldBytesUntilTheCommitAndNothingIsLeftWithoutOne)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("data.sig", "old content");
    ::chmod(file.c_str(), 0640);

    {
        // dropped is finished but never committed, so its destruction must leave only the original
        // file.
        platform::FileReplacement dropped("C:\\data.sig");
        ASSERT_EQ(dropped.opened(), ReplaceResult::Written);
        ASSERT_TRUE(dropped.write("never "));
        ASSERT_TRUE(dropped.write("committed"));
        ASSERT_TRUE(dropped.finish());
        EXPECT_EQ(contentOf(file), "old content");
    }
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"data.sig"});

    platform::FileReplacement replacement("C:\\data.sig");
    ASSERT_TRUE(replacement.write("new "));
    ASSERT_TRUE(replacement.write("content"));
    // A commit before finish is refused and leaves the replacement usable; after finish, no more
    // writes are taken.
    EXPECT_FALSE(replacement.commit());  // not yet on the disk
    ASSERT_TRUE(replacement.finish());
    EXPECT_FALSE(replacement.write("late"));
    EXPECT_EQ(contentOf(file), "old content");
    ASSERT_TRUE(replacement.commit());
    EXPECT_EQ(contentOf(file), "new content");
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"data.sig"});

    fs::create_hard_link(file, temp.path() / "link.sig");
    // A second hard link makes opening report HardLinksNotKept, since a replacement would split
    // the two names.
    EXPECT_EQ(platform::FileReplacement("C:\\data.sig").opened(), ReplaceResult::HardLinksNotKept);
}

namespace {

// The id of a process that has ended.
pid_t endedProcess()
{
    // The child exits at once and waitpid reaps it, so the returned id names a process that no
    // longer exists, unless the id is reused.
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// What writeFileReplacing gives in a child process that runs as another
// user (root only).
ReplaceResult replaceAsUser(uid_t user, std::string_view path, std::string_view content)
{
    // The group is changed before the user, since after setuid the process may no longer change
    // its group. The exit code carries the ReplaceResult, and 100 marks a failed switch or an
    // abnormal end.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(platform::writeFileReplacing(path, content)));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return static_cast<ReplaceResult>(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
}

}  // namespace

TEST(WriteFileReplacing, RemovesTheLeftoversOfWritersThatDied)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("data.sig", "old");
    std::string dead = std::to_string(endedProcess());
    std::string alive = std::to_string(::getppid());
    std::vector<std::string> kept = {
        ".data.sig." + alive + ".0.new",  // a writer at work
        ".other.sig." + dead + ".0.new",  // beside another file
        ".data.sig." + dead + ".new",     // not a name this writer gives
        "data.sig." + dead + ".0.new",   "data.sig",
    };
    for (const std::string& name : kept)
        if (name != "data.sig")
            temp.write(name, "kept");
    // The two files of the dead process, with counters 0 and 17, are the only ones to be removed.
    temp.write(".data.sig." + dead + ".0.new", "left by a killed writer");
    temp.write(".data.sig." + dead + ".17.new", "left by a killed writer");

    ASSERT_EQ(platform::writeFileReplacing("C:\\data.sig", "new"), ReplaceResult::Written);
    // Sorted so that it matches the sorted listing.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folderNames(temp.path()), kept);
    EXPECT_EQ(contentOf(file), "new");
}

TEST(WriteFileReplacing, RefusesToSplitAHardLink)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("data.sig", "old");
    fs::create_hard_link(file, temp.path() / "other name.sig");

    // Both names still share the old content, and the link count stays at two.
    EXPECT_EQ(platform::writeFileReplacing("C:\\data.sig", "new"), ReplaceResult::HardLinksNotKept);
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    EXPECT_EQ(folderNames(temp.path()), (std::vector<std::string>{"data.sig", "other name.sig"}));
}

TEST(WriteFileReplacing, AUserWhoMayWriteTheFolderCannotTakeAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a writer as another user";
    TempFolder temp;
    DriveC drive(temp.path());
    // The folder is writable by everyone and the file is writable by everyone but owned by 4321,
    // so user 1234 may write the folder but a replacement made by him would change the file's
    // owner; writeFileReplacing refuses with OwnerNotKept.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
    fs::path file = temp.write("shared.ini", "old");
    ASSERT_EQ(::chown(file.c_str(), 4321, 4321), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);

    EXPECT_EQ(replaceAsUser(1234, "C:\\shared.ini", "new"), ReplaceResult::OwnerNotKept);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(folderNames(temp.path()), std::vector<std::string>{"shared.ini"});

    // The owner himself rewrites it as before.
    EXPECT_EQ(replaceAsUser(4321, "C:\\shared.ini", "new"), ReplaceResult::Written);
    EXPECT_EQ(contentOf(file), "new");
}

TEST(WriteFileReplacing, KeepsTheOwnerOfAnotherUsersFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give files to other users";
    TempFolder temp;
    DriveC drive(temp.path());
    fs::path file = temp.write("data.sig", "old");
    ASSERT_EQ(::chown(file.c_str(), 4321, 4321), 0);

    // Run as root, the replacement is given the old file's user and group.
    ASSERT_EQ(platform::writeFileReplacing("C:\\data.sig", "new"), ReplaceResult::Written);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
}
