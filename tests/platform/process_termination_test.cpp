// Ending the processes that run a file, against children the test starts
// itself under names that no other process bears.

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/scanned_files.h"

#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using testing_support::ChildProcess;
using testing_support::TempFolder;
using testing_support::uniqueProgramName;

// Only the process whose program is this exact file is ended; a same name elsewhere, a name that
// merely ends the same way, or a program reached through a link is spared.
TEST(ProcessTermination, EndsOnlyTheProcessesRunningTheVeryFile)
{
    TempFolder temp;
    const std::filesystem::path app = temp.path() / "app";
    const std::string name = uniqueProgramName("c.exe");
    ChildProcess replaced(app / name);
    ChildProcess sameName(temp.path() / "other" / name);
    ChildProcess endsLikeIt(temp.path() / "other" / ("data" + name));
    const std::filesystem::path linkedProgram = temp.path() / "linked" / uniqueProgramName("l.exe");
    ChildProcess linked(linkedProgram);
    // app/link.exe names the linked child's program, yet killing by that path must end nothing.
    std::filesystem::create_symlink(linkedProgram, app / "link.exe");
    // Under Wine the file is the Windows program Wine was given.
    const std::filesystem::path windowsProgram = app / uniqueProgramName("w.exe");
    std::ofstream(windowsProgram) << "a Windows program";
    // The child runs as wine64-preloader with the Windows program as its argument, so it counts as
    // running that program.
    ChildProcess wine(temp.path() / "bin" / "wine64-preloader", platform::toWindowsPath(windowsProgram));

    // A link in the file's place names no program; a missing file none either.
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::toWindowsPath(app / "link.exe")), 0);
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::toWindowsPath(app / "missing.exe")), 0);
    // Exactly one process: the one started from app/name.
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::toWindowsPath(app / name)), 1);
    EXPECT_TRUE(replaced.endedByKill());
    EXPECT_TRUE(sameName.survives());
    EXPECT_TRUE(endsLikeIt.survives());
    EXPECT_TRUE(linked.survives());
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::toWindowsPath(windowsProgram)), 1);
    EXPECT_TRUE(wine.endedByKill());
}

TEST(ProcessTermination, AnOpenedFileEndsItsProcessesWhateverItsPathNamesNow)
{
    TempFolder temp;
    const std::string name = uniqueProgramName("o.exe");
    const std::filesystem::path program = temp.path() / "app" / name;
    ChildProcess opened(program);
    // The file is opened while the path still names the first program; the kill must follow this
    // opened file, not the path.
    const platform::ScannedFile file(platform::toWindowsPath(program));
    ChildProcess deleted(temp.path() / "gone" / name);
    std::filesystem::remove(temp.path() / "gone" / name);
    // The deleted program is reached through its process's exe entry, taken as a Windows path.
    const platform::ScannedFile image =
        platform::ScannedFile::processImage(platform::toWindowsPath("/proc/" + std::to_string(deleted.pid()) + "/exe"));
    ASSERT_TRUE(image.isOpen());
    // Other programs now have both paths.
    std::filesystem::rename(program, temp.path() / "app" / "moved.exe");
    ChildProcess newcomer(program);
    ChildProcess inGone(temp.path() / "gone" / name);

    EXPECT_EQ(platform::KillProcessesRunningFile(file), 1);
    EXPECT_EQ(platform::KillProcessesRunningFile(image), 1);
    EXPECT_TRUE(opened.endedByKill());
    EXPECT_TRUE(deleted.endedByKill());
    EXPECT_TRUE(newcomer.survives());
    EXPECT_TRUE(inGone.survives());
    // No file opened: nothing is ended.
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::ScannedFile(platform::toWindowsPath(temp.path() / "none"))),
              0);
}
