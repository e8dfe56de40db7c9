#include "platform/process_names.h"
#include "platform/processes.h"
#include "platform/program_files.h"
#include "support/child_process.h"
#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using testing_support::DriveC;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

// A /proc of its own: each process a folder with an "exe" link and a
// "maps" file, over program files in a folder that is drive C:.
class FakeProc : public ::testing::Test {
protected:
    FakeProc() : drive_(files_.path()), root_("NORVANE_PROC_ROOT", proc_.path().string()) {}

    fs::path program(const std::string& name) const { return files_.write(name, "program " + name); }

    void process(platform::ProcessId id, const fs::path& exe, const std::string& maps) const
    {
        const fs::path folder = proc_.path() / std::to_string(id);
        fs::create_directories(folder);
        fs::create_symlink(exe, folder / "exe");
        std::ofstream(folder / "maps") << maps;
    }

    static std::string mapping(const fs::path& file, const char* perms = "r-xp")
    {
        return "7f0000000000-7f0000001000 " + std::string(perms) + " 00000000 08:01 1234       " + file.string() + "\n";
    }

    TempFolder files_;
    TempFolder proc_;
    DriveC drive_;
    ScopedEnvironment root_;
};

}  // namespace

TEST_F(FakeProc, ProcessIdsInIncreasingOrderOthersLeftOut)
{
    for (const char* name : {"300", "12", "self", "7", "sys"})
        fs::create_directories(proc_.path() / name);
    EXPECT_EQ(platform::EnumProcesses(), (std::vector<platform::ProcessId>{7, 12, 300}));
}

TEST_F(FakeProc, MainModuleFirstThenExecutableMappingsEachOnce)
{
    const fs::path exe = program("app.exe");
    const fs::path libA = program("lib/a.dll");
    const fs::path libB = program("lib/b b.dll");
    const fs::path data = program("data.bin");
    process(10, exe,
            mapping(exe) + mapping(libA) + mapping(data, "r--p") + mapping(libA)
                + "7f0000000000-7f0000001000 r-xp 00000000 00:00 0          [vdso]\n"
                + "7f0000000000-7f0000001000 rw-p 00000000 00:00 0 \n" + mapping(libB) + mapping(exe));
    auto modules = platform::processModules(10, 50);
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->paths, (std::vector<std::string>{"C:\\app.exe", "C:\\lib\\a.dll", "C:\\lib\\b b.dll"}));
}

TEST_F(FakeProc, DeletedFilesArePassedOver)
{
    const fs::path exe = program("app.exe");
    const fs::path lib = program("a.dll");
    process(10, exe, mapping(lib.string() + " (deleted)") + mapping(lib));
    process(11, exe.string() + " (deleted)", mapping(lib));
    EXPECT_EQ(platform::processModules(10, 50)->paths, (std::vector<std::string>{"C:\\app.exe", "C:\\a.dll"}));
    EXPECT_EQ(platform::processModules(11, 50)->paths, (std::vector<std::string>{"C:\\a.dll"}));
}

// A library whose real name ends in " (deleted)" is told from a deleted one
// by its device and inode, which the maps line gives.
TEST_F(FakeProc, ARealNameEndingInTheDeletedMarkIsKept)
{
    const fs::path exe = program("app.exe");
    const fs::path lib = program("odd.dll (deleted)");
    struct stat st {};
    ASSERT_EQ(::stat(lib.c_str(), &st), 0);
    char device[32];
    std::snprintf(device, sizeof device, "%02x:%02x", ::major(st.st_dev), ::minor(st.st_dev));
    const std::string line = "7f0000000000-7f0000001000 r-xp 00000000 " + std::string(device) + " "
        + std::to_string(st.st_ino) + "       " + lib.string() + "\n";
    const std::string otherInode = "7f0000000000-7f0000001000 r-xp 00000000 " + std::string(device) + " "
        + std::to_string(st.st_ino + 1) + "       " + lib.string() + "\n";
    process(10, exe, line);
    process(11, exe, otherInode);  // the kernel's mark on another, deleted file of that name
    EXPECT_EQ(platform::processModules(10, 50)->paths,
              (std::vector<std::string>{"C:\\app.exe", "C:\\odd.dll (deleted)"}));
    EXPECT_EQ(platform::processModules(11, 50)->paths, (std::vector<std::string>{"C:\\app.exe"}));
}

TEST_F(FakeProc, AtMostTheMainModuleAndFortyNineMore)
{
    const fs::path exe = program("app.exe");
    std::string maps;
    for (int i = 0; i < 60; ++i)
        maps += mapping(program("lib" + std::to_string(i) + ".dll"));
    process(10, exe, maps);
    auto modules = platform::processModules(10, 50);
    ASSERT_TRUE(modules);
    ASSERT_EQ(modules->paths.size(), 50u);
    EXPECT_EQ(modules->paths.front(), "C:\\app.exe");
    EXPECT_EQ(modules->paths.back(), "C:\\lib48.dll");
}

TEST_F(FakeProc, AProcessThatCannotBeReadGivesNothing)
{
    fs::create_directories(proc_.path() / "20");  // a kernel thread: no exe link
    EXPECT_FALSE(platform::processModules(20, 50));
    EXPECT_FALSE(platform::processModules(21, 50));  // gone
}

TEST_F(FakeProc, ProcessorUseOverTheProcessLifetime)
{
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    fs::create_directories(proc_.path() / "5");
    // Started 100 s after boot, 200 s of uptime: 50 s of processor time in
    // 100 s alive is 50 percent. The name holds blanks and brackets.
    std::ofstream(proc_.path() / "5" / "stat") << "5 (a (b) c) S 1 5 5 0 -1 4194560 0 0 0 0 " << 30 * ticks << " "
                                               << 20 * ticks << " 0 0 20 0 1 0 " << 100 * ticks << " 0 0\n";
    std::ofstream(proc_.path() / "uptime") << "200.00 150.00\n";
    auto use = platform::processorUsePercent(5);
    ASSERT_TRUE(use);
    EXPECT_NEAR(*use, 50.0, 0.01);
    EXPECT_FALSE(platform::processorUsePercent(6));
}

// The names the watch lists four times a second: read when a process
// appears and on its next listings, then on every eighth listing; a
// process id given to a new process is read at once.
TEST_F(FakeProc, ListedNamesFollowProgramsStartedSoonOrLate)
{
    const fs::path a = program("a"), b = program("b"), c = program("c");
    auto start = [this](platform::ProcessId id, const fs::path& exe) {
        const fs::path folder = proc_.path() / std::to_string(id);
        fs::create_directories(folder);
        fs::create_symlink(exe, folder / "exe");
    };
    auto exec = [this](platform::ProcessId id, const fs::path& exe) {
        const fs::path link = proc_.path() / std::to_string(id) / "exe";
        fs::remove(link);
        fs::create_symlink(exe, link);
    };
    platform::ProcessNames names;
    auto listed = [&names] {
        std::vector<std::pair<platform::ProcessId, std::string>> pairs;
        for (const platform::NamedProcess* process : names.list())
            pairs.emplace_back(process->id, process->name);
        return pairs;
    };
    using Pairs = std::vector<std::pair<platform::ProcessId, std::string>>;
    auto listingsUntil = [&](const Pairs& expected) {
        for (int listing = 1; listing <= 16; ++listing) {
            if (listed() == expected)
                return listing;
        }
        return 0;
    };

    for (platform::ProcessId id : {300, 12, 7})
        start(id, a);
    fs::create_directories(proc_.path() / "20");  // a kernel thread
    EXPECT_EQ(listed(), (Pairs{{7, "a"}, {12, "a"}, {300, "a"}}));

    // A forked child that starts its program a moment later.
    exec(12, b);
    EXPECT_EQ(listed(), (Pairs{{7, "a"}, {12, "b"}, {300, "a"}}));

    // Long after it appeared: within eight listings.
    for (int listing = 0; listing < 10; ++listing)
        listed();
    exec(7, c);
    const int took = listingsUntil(Pairs{{7, "c"}, {12, "b"}, {300, "a"}});
    EXPECT_GE(took, 1);
    EXPECT_LE(took, 8);

    // An id the system gave to a new process, between two listings.
    const fs::path reused = proc_.path() / "reused";
    fs::create_directories(reused);
    fs::create_symlink(b, reused / "exe");
    fs::remove_all(proc_.path() / "300");
    fs::rename(reused, proc_.path() / "300");
    EXPECT_EQ(listed(), (Pairs{{7, "c"}, {12, "b"}, {300, "b"}}));

    fs::remove_all(proc_.path() / "12");
    EXPECT_EQ(listed(), (Pairs{{7, "c"}, {300, "b"}}));
}

TEST_F(FakeProc, ResidentSizeInKilobytes)
{
    const auto pageKilobytes = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
    struct Case {
        platform::ProcessId id;
        const char* statm;
        std::optional<std::uint64_t> kilobytes;
    };
    for (const Case& c : std::initializer_list<Case>{
             {1, "5000 300 100 10 0 200 0\n", 300 * pageKilobytes},
             {2, "5000 0 0 0 0 0 0\n", 0},
             {3, "5000\n", std::nullopt},
             {4, "5000 x3 1\n", std::nullopt},
         }) {
        fs::create_directories(proc_.path() / std::to_string(c.id));
        std::ofstream(proc_.path() / std::to_string(c.id) / "statm") << c.statm;
        EXPECT_EQ(platform::residentKilobytes(c.id), c.kilobytes) << c.statm;
    }
    EXPECT_FALSE(platform::residentKilobytes(9));
}

TEST(RealProc, TheTestItselfIsListedWithItsProgram)
{
    auto modules = platform::processModules(static_cast<platform::ProcessId>(::getpid()), 50);
    ASSERT_TRUE(modules);
    ASSERT_FALSE(modules->paths.empty());
    EXPECT_EQ(modules->paths.front(), platform::toWindowsPath(fs::read_symlink("/proc/self/exe")));
    EXPECT_EQ(modules->deletedImage, "");
    EXPECT_TRUE(platform::processorUsePercent(static_cast<platform::ProcessId>(::getpid())));
}

// A program that deletes its file once started is still read, through its
// process; a file whose real name ends in " (deleted)" is read by its name.
TEST(RealProc, ARunningProgramWhoseFileWasDeletedIsReadThroughItsProcess)
{
    TempFolder temp;
    DriveC drive(temp.path());
    struct Case {
        const char* name;
        bool deleteIt;
        const char* listedAs;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"gone", true, "C:\\gone"},
             {"kept (deleted)", false, "C:\\kept (deleted)"},
             {"both (deleted)", true, "C:\\both (deleted)"},
         }) {
        const fs::path program = temp.path() / c.name;
        testing_support::ChildProcess child(program);
        const std::string bytes = testing_support::contentOf(program);
        if (c.deleteIt)
            fs::remove(program);
        auto modules = platform::processModules(static_cast<platform::ProcessId>(child.pid()), 50);
        ASSERT_TRUE(modules) << c.name;
        ASSERT_FALSE(modules->paths.empty()) << c.name;
        EXPECT_EQ(modules->paths.front(), c.listedAs) << c.name;
        if (!c.deleteIt) {
            EXPECT_EQ(modules->deletedImage, "") << c.name;
            continue;
        }
        EXPECT_EQ(modules->deletedImage, platform::toWindowsPath("/proc/" + std::to_string(child.pid()) + "/exe"))
            << c.name;
        const auto read = platform::readWholeFile(modules->deletedImage);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(testing_support::hexDigest(*read), testing_support::hexDigest(bytes)) << c.name;
    }
}

// A process is ended only while it is the one seen: the same start time and
// the same program file. An id that names another process now (a start time
// of its own, or another program) is left alone.
TEST(SeenProcess, EndedOnlyWhileItIsTheProcessSeenAndItsProgramTheFileSeen)
{
    TempFolder temp;
    testing_support::ChildProcess child(temp.path() / "seen");
    testing_support::ChildProcess other(temp.path() / "other", "", "another file");
    const auto id = static_cast<platform::ProcessId>(child.pid());
    const std::optional<std::uint64_t> started = platform::processStartTime(id);
    const std::optional<platform::FileKey> program = platform::programKeyOf(id);
    const std::optional<platform::FileKey> otherProgram =
        platform::programKeyOf(static_cast<platform::ProcessId>(other.pid()));
    ASSERT_TRUE(started && program && otherProgram);
    EXPECT_EQ(platform::fileKeyOf((temp.path() / "seen").string()), program);
    EXPECT_NE(*program, *otherProgram);

    EXPECT_EQ(platform::endSeenProcess(id, *started + 1, *program), platform::EndResult::NotTheSame);
    EXPECT_EQ(platform::endSeenProcess(id, *started, *otherProgram), platform::EndResult::NotTheSame);
    EXPECT_TRUE(child.running());
    EXPECT_EQ(platform::endSeenProcess(static_cast<platform::ProcessId>(::getpid()),
                                       platform::processStartTime(static_cast<platform::ProcessId>(::getpid())).value(),
                                       platform::programKeyOf(static_cast<platform::ProcessId>(::getpid())).value()),
              platform::EndResult::NotPermitted);
    EXPECT_EQ(platform::endSeenProcess(id, *started, *program), platform::EndResult::Ended);
    EXPECT_TRUE(child.endedByKill());
    EXPECT_TRUE(other.running());
}

// A program's key is read through the process: a deleted program still has
// one (the same file, though its change time moved), and a rewritten file
// has another key. A program deleted after it was seen is still ended.
TEST(SeenProcess, AProgramsKeyIsReadThroughTheProcessAndChangesWithTheFile)
{
    TempFolder temp;
    const fs::path path = temp.path() / "gone";
    testing_support::ChildProcess child(path);
    const auto id = static_cast<platform::ProcessId>(child.pid());
    const std::optional<platform::FileKey> before = platform::fileKeyOf(path.string());
    ASSERT_TRUE(before);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
    fs::remove(path);
    const std::optional<platform::FileKey> deleted = platform::programKeyOf(id);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->device, before->device);
    EXPECT_EQ(deleted->inode, before->inode);
    EXPECT_FALSE(platform::fileKeyOf(path.string()));
    EXPECT_EQ(platform::endSeenProcess(id, platform::processStartTime(id).value(), *before),
              platform::EndResult::Ended);
    EXPECT_TRUE(child.endedByKill());

    const fs::path kept = temp.path() / "kept";
    std::ofstream(kept) << "one";
    const std::optional<platform::FileKey> first = platform::fileKeyOf(kept.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(kept, std::ios::app) << "two";
    EXPECT_NE(platform::fileKeyOf(kept.string()), first);
}
