// Ending processes by name, by id and by the file they run, against
// children the test starts itself under names that no other process bears.

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/text.h"

#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using testing_support::ChildProcess;
using testing_support::TempFolder;
using testing_support::uniqueProgramName;

TEST(ProcessTermination, EndsOnlyProcessesOfTheWholeNameInAnyCase)
{
    TempFolder temp;
    const std::string threat = uniqueProgramName("a.exe");
    ChildProcess running(temp.path() / "x" / platform::upperCase(threat));
    ChildProcess innocent(temp.path() / ("data" + threat));

    EXPECT_EQ(platform::KillProcessesEndingWith(threat), 1);

    EXPECT_TRUE(running.endedByKill());
    EXPECT_TRUE(innocent.running());
}

TEST(ProcessTermination, FindsAndEndsTheFirstProcessOfAName)
{
    TempFolder temp;
    const std::string name = uniqueProgramName("b.exe");
    ChildProcess first(temp.path() / "one" / name);
    ChildProcess second(temp.path() / "two" / name);
    const auto lower = static_cast<std::uint32_t>(std::min(first.pid(), second.pid()));

    EXPECT_EQ(platform::FindProcessIdByName(name), lower);
    EXPECT_EQ(platform::FindProcessIdByModuleName(name), lower);
    EXPECT_TRUE(platform::KillProcessNamed(name));
    ChildProcess& ended = first.pid() == static_cast<pid_t>(lower) ? first : second;
    ChildProcess& left = first.pid() == static_cast<pid_t>(lower) ? second : first;
    EXPECT_TRUE(ended.endedByKill());
    EXPECT_TRUE(left.running());

    EXPECT_TRUE(platform::KillProcessId(static_cast<std::uint32_t>(left.pid())));
    EXPECT_TRUE(left.endedByKill());
    EXPECT_EQ(platform::FindProcessIdByName(name), 0u);
    EXPECT_FALSE(platform::KillProcessNamed(name));
}

TEST(ProcessTermination, AWindowsProgramUnderWineIsNamedByItsOwnFile)
{
    TempFolder temp;
    const std::string name = uniqueProgramName("w.exe");
    // Wine's loader runs the program and sets the command line to its path.
    ChildProcess wine(temp.path() / "bin" / "wine64-preloader", "C:\\Program Files\\App\\" + name);

    EXPECT_EQ(platform::FindProcessIdByName(platform::upperCase(name)), static_cast<std::uint32_t>(wine.pid()));
    EXPECT_EQ(platform::KillProcessesEndingWith(name), 1);
    EXPECT_TRUE(wine.endedByKill());
}

TEST(ProcessTermination, EndsOnlyTheProcessesRunningTheVeryFile)
{
    TempFolder temp;
    const std::filesystem::path app = temp.path() / "app";
    const std::string name = uniqueProgramName("c.exe");
    ChildProcess replaced(app / name);
    ChildProcess sameName(temp.path() / "other" / name);
    const std::filesystem::path linkedProgram = temp.path() / "linked" / uniqueProgramName("l.exe");
    ChildProcess linked(linkedProgram);
    std::filesystem::create_symlink(linkedProgram, app / "link.exe");
    // Under Wine the file is the Windows program Wine was given.
    const std::filesystem::path windowsProgram = app / uniqueProgramName("w.exe");
    std::ofstream(windowsProgram) << "a Windows program";
    ChildProcess wine(temp.path() / "bin" / "wine64-preloader", platform::toWindowsPath(windowsProgram));

    // A link in the file's place names no program; a missing file none either.
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::toWindowsPath(app / "link.exe")), 0);
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::toWindowsPath(app / "missing.exe")), 0);
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::toWindowsPath(app / name)), 1);
    EXPECT_TRUE(replaced.endedByKill());
    EXPECT_TRUE(sameName.running());
    EXPECT_TRUE(linked.running());
    EXPECT_EQ(platform::KillProcessesRunningFile(platform::toWindowsPath(windowsProgram)), 1);
    EXPECT_TRUE(wine.endedByKill());
}

TEST(ProcessTermination, NeverTheScannerItselfNorAnEmptyName)
{
    EXPECT_FALSE(platform::KillProcessId(static_cast<std::uint32_t>(::getpid())));
    EXPECT_FALSE(platform::KillProcessId(0));
    EXPECT_EQ(platform::KillProcessesEndingWith(""), 0);
    EXPECT_EQ(platform::FindProcessIdByName(""), 0u);
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::string own(self, static_cast<std::size_t>(length));
    own = own.substr(own.rfind('/') + 1);
    EXPECT_NE(platform::FindProcessIdByName(own), static_cast<std::uint32_t>(::getpid()));
}
