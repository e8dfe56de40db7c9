/*
 * Tests the code that gives the user a private cache folder, and that reads and writes names
 * inside one folder without following links, opening pipes or leaving the folder. Each test makes
 * a temporary folder that DriveC maps to drive C:, plants entries with std::filesystem and POSIX
 * calls, then calls the platform functions with Windows paths. The results are checked on disk
 * through lstat modes and folder listings. The cache test moves XDG_CACHE_HOME for its whole run.
 * The last test plants leftover ".new" files named with the id of an ended process and the id of a
 * living one.
 */
#include "platform/own_folder.h"
#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::contentOf;
using testing_support::DriveC;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

// Forks a child that exits at once and reaps it, so the returned id names no living process;
// waiting first means no unreaped child still holds the id.
pid_t endedProcess()
{
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The mode of the entry itself; a link is not followed.
unsigned entryModeOf(const fs::path& path)
{
    struct stat st {};
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    // A missing entry gives 0, so a check for 0700 fails instead of reading garbage.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// The cache folder is made the owner's alone, and one that is a link or
// someone else's is no cache at all.
TEST(UserCacheFolder, IsTheUsersOwnAlone)
{
    TempFolder temp;
    DriveC drive(temp.path());
    const fs::path folder = temp.path() / "xdg" / "norvane";
    // Each case plants something at the cache location and says whether userCacheFolder should
    // still hand back a folder.
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}, true},
        {"open to all",
         [&] {
             fs::create_directories(folder);
             // Mode 0777: the folder is expected to be kept but narrowed to 0700, as the check
             // after the call shows.
             fs::permissions(folder, fs::perms::all);
         },
         true},
        {"a link to the user's folder",
         [&] {
             fs::create_directories(temp.path() / "mine");
             fs::permissions(temp.path() / "mine", fs::perms::all);
             fs::create_directories(folder.parent_path());
             // The link points at a 0777 folder of the user's own, yet is refused, and its
             // target's mode must stay 0777.
             fs::create_directory_symlink(temp.path() / "mine", folder);
         },
         false},
        {"a file", [&] { temp.write("xdg/norvane", ""); }, false},
        {"another user's",
         [&] {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_all);
             // Only root can give the folder to another user id; for anyone else it stays the test
             // user's own, so the case is usable exactly when the test is not root.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
             }
         },
         ::geteuid() != 0},
    };
    // Points the cache root at temp/xdg for the whole loop, so the folder looked for is the one
    // named by folder; the old value comes back when cache leaves scope.
    ScopedEnvironment cache("XDG_CACHE_HOME", (temp.path() / "xdg").string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from nothing; remove_all deletes a link itself, not what it names.
        fs::remove_all(temp.path() / "xdg");
        fs::remove_all(temp.path() / "mine");
        c.plant();
        auto found = platform::userCacheFolder();
        EXPECT_EQ(found.has_value(), c.usable);
        if (found) {
            EXPECT_EQ(*found, "C:\\xdg\\norvane");
            EXPECT_EQ(entryModeOf(folder), 0700u);
        }
        if (fs::exists(temp.path() / "mine")) {
            // Only the link case makes "mine", so this checks that narrowing never went through
            // the link.
            EXPECT_EQ(entryModeOf(temp.path() / "mine"), 0777u) << "a link's target is left as it was";
        }
    }
}

TEST(OwnFolder, ReadsAndWritesNeverGoThroughWhatIsInTheFolder)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::create_directories(temp.path() / "own");
    fs::permissions(temp.path() / "own", fs::perms::owner_all);
    const fs::path victim = temp.write("victim", "precious");
    fs::create_symlink(victim, temp.path() / "own/link");
    // A pipe is no regular file; openFile must refuse it and replaceFile must put a file in its
    // place.
    ASSERT_EQ(::mkfifo((temp.path() / "own/pipe").c_str(), 0600), 0);
    temp.write("own/plain", "plain");

    auto folder = platform::OwnFolder::open("C:\\own");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->openFile("plain").isOpen());
    for (const char* name : {"link", "pipe", "missing", "../victim", "..", ""})
        EXPECT_FALSE(folder->openFile(name).isOpen()) << name;

    for (const char* name : {"link", "pipe", "plain", "new"}) {
        // The new content takes the entry's place: the link becomes a plain 0600 file and the
        // victim it named stays untouched.
        ASSERT_TRUE(folder->replaceFile(name, "entry")) << name;
        EXPECT_EQ(contentOf(temp.path() / "own" / name), "entry") << name;
        EXPECT_EQ(entryModeOf(temp.path() / "own" / name), 0600u) << name;
    }
    EXPECT_FALSE(folder->replaceFile("../victim", "entry"));
    EXPECT_EQ(contentOf(victim), "precious");
    // Only the four names remain, so each replace left no temporary file of its own.
    EXPECT_EQ(testing_support::folderNames(temp.path() / "own"),
              (std::vector<std::string>{"link", "new", "pipe", "plain"}))
        << "no new file left behind";
}

// A writer killed part-way leaves its new file behind; the next write of
// that name takes it away, and leaves a living writer's alone.
TEST(OwnFolder, NewFilesOfWritersThatDiedAreRemoved)
{
    TempFolder temp;
    DriveC drive(temp.path());
    fs::create_directories(temp.path() / "own");
    fs::permissions(temp.path() / "own", fs::perms::owner_all);
    // A dead writer's id, from endedProcess; the parent of the test is alive while the test runs.
    const std::string dead = std::to_string(endedProcess());
    const std::string alive = std::to_string(::getppid());
    temp.write("own/.entry." + dead + ".3.new", "left by a killed writer");
    temp.write("own/.entry." + alive + ".3.new", "a writer at work");
    // A dead writer's leftover for another name is kept: a write clears only leftovers of its own
    // name.
    temp.write("own/.other." + dead + ".3.new", "beside another file");
    auto folder = platform::OwnFolder::open("C:\\own");
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->replaceFile("entry", "entry"));
    EXPECT_EQ(testing_support::folderNames(temp.path() / "own"),
              (std::vector<std::string>{".entry." + alive + ".3.new", ".other." + dead + ".3.new", "entry"}));
}
