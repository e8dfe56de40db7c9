/*
 * Tests ProcessScan against a process table built in a temporary folder named by the process-root
 * variable and laid out like /proc. It holds an uptime file, and process() adds one numbered
 * folder per process with an exe link, a maps file and a stat line. The scan lists each process's
 * program and mapped libraries, checks them against the signature lists, and reports processor use
 * in the lookup items. The last test links the real /proc entry of a child process that has
 * deleted its own program file.
 */
#include "scanner/engine/process_scan.h"
#include "support/child_process.h"
#include "support/digest_text.h"
#include "support/file_contents.h"
#include "support/scan_loop_fixture.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace engine;
using testing_support::hexDigest;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

class ProcessScanTest : public testing_support::ScanLoopFixture<> {
protected:
    ProcessScanTest() : root_("NORVANE_PROC_ROOT", proc_.path().string()), scan_(loop_, view_)
    {
        // An uptime of 1000 seconds is the base against which each process's busy time becomes a
        // percentage.
        std::ofstream(proc_.path() / "uptime") << "1000.00 0.00\n";
    }

    // A process running exe with the libraries mapped after it.
    void process(platform::ProcessId id, const fs::path& exe, std::initializer_list<fs::path> libraries,
                 double busySeconds = 0)
    {
        const fs::path folder = proc_.path() / std::to_string(id);
        fs::create_directories(folder);
        fs::create_symlink(exe, folder / "exe");
        std::ofstream maps(folder / "maps");
        for (const fs::path& lib : libraries)
            maps << "7f00-7f01 r-xp 00000000 08:01 1 " << lib.string() << "\n";
        const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
        // The busy time, converted to clock ticks, sits in the fourteenth stat field, user time.
        // Start time is 0, so each process counts as alive for the whole 1000 seconds.
        std::ofstream(folder / "stat") << id << " (x) S 1 1 1 0 -1 0 0 0 0 0 " << busySeconds * ticks
                                       << " 0 0 0 20 0 1 0 0 0 0\n";
    }

    // proc_ must stay declared before root_, whose initialiser reads proc_.path().
    TempFolder proc_;
    ScopedEnvironment root_;
    ProcessScan scan_;
};

}  // namespace

TEST_F(ProcessScanTest, ModulesInProcessOrderAndALibraryOncePerProcess)
{
    const fs::path a = temp_.write("a.exe", "a"), b = temp_.write("b.exe", "b");
    const fs::path shared = temp_.write("shared.dll", "shared");
    process(2, b, {shared});
    process(1, a, {a, shared});
    std::vector<std::string> list{"left over"};
    ListProcessModules(list);
    EXPECT_EQ(list, (std::vector<std::string>{"C:\\a.exe", "C:\\shared.dll", "C:\\b.exe", "C:\\shared.dll"}));
}

// bad.dll is loaded by two processes and gives two threat rows. Because the handler returns Left,
// after.dll is still checked, so five files are scanned: app, bad, after, then app and bad.
TEST_F(ProcessScanTest, AThreatLoadedTwiceGivesTwoRowsAndTheLaterEntriesAreStillChecked)
{
    const fs::path app = temp_.write("app.exe", "app");
    const fs::path bad = temp_.write("bad.dll", "bad");
    const fs::path after = temp_.write("after.dll", "after");
    lists_.threatSigs.assign(hexDigest("bad"));
    lists_.cleanSigs.assign(hexDigest("app") + hexDigest("after"));
    process(1, app, {bad, after});
    process(2, app, {bad});
    std::vector<std::string> handled;
    loop_.virus = [&](const std::string& path, const platform::ScannedFile*) {
        handled.push_back(path);
        return engine::ThreatOutcome::Left;
    };
    scan_.startsecuritycheck();
    EXPECT_EQ(handled, (std::vector<std::string>{"C:\\bad.dll", "C:\\bad.dll"}));
    EXPECT_EQ(loop_.counters.memThreats, 2);
    EXPECT_EQ(loop_.counters.filesScanned, 5);
    EXPECT_EQ(view_.areas[ScanArea::SystemMemory], 2);
}

// app.exe is the program of both processes: 25 + 5 = 30 percent, halved to 15.00. lib.dll is no
// process's program, so it shows 0.00. app.exe yields one item although both processes run it, and
// 'm' closes each item.
TEST_F(ProcessScanTest, UnknownModulesCarryTheirProcessorUseAndTheLetterM)
{
    const fs::path app = temp_.write("app.exe", "app");
    const fs::path lib = temp_.write("lib.dll", "lib");
    process(1, app, {lib}, 250);  // 250 s busy in 1000 s alive: 25 percent
    process(2, app, {}, 50);      // 5 percent more
    lookup_.connected = false;
    loop_.isOnline = false;
    scan_.startsecuritycheck();
    ASSERT_EQ(loop_.List1.size(), 2u);
    const std::string item = loop_.List1.items()[0];
    EXPECT_TRUE(item.ends_with("<15.00<m")) << item;
    EXPECT_TRUE(loop_.List1.items()[1].ends_with("<0.00<m")) << loop_.List1.items()[1];
}

TEST(CpuUse, HalvedWithTwoDecimals)
{
    // With no processes there is no busy time, which still prints as "0.00".
    EXPECT_EQ(cpuuse({}, "C:\\x.exe"), "0.00");
}

// A threat that deletes its own file once it runs is still found: its image
// is read through the process, and the threat is known by the name it had.
TEST_F(ProcessScanTest, AThreatThatDeletedItsFileIsFoundThroughItsProcess)
{
    const fs::path program = temp_.path() / testing_support::uniqueProgramName("selfdelete");
    testing_support::ChildProcess child(program);
    lists_.threatSigs.assign(hexDigest(testing_support::contentOf(program)));
    fs::remove(program);
    // The only process listed is the test's own child.
    fs::create_directory_symlink("/proc/" + std::to_string(child.pid()), proc_.path() / std::to_string(child.pid()));
    std::vector<std::string> handled;
    loop_.virus = [&](const std::string& path, const platform::ScannedFile*) {
        handled.push_back(path);
        return engine::ThreatOutcome::Left;
    };
    scan_.startsecuritycheck();
    // List4 holds the process image paths, here the deleted program under its Windows form.
    ASSERT_FALSE(scan_.List4.empty());
    EXPECT_EQ(scan_.List4.front(), platform::toWindowsPath(program));
    EXPECT_EQ(handled, (std::vector<std::string>{platform::toWindowsPath(program)}));
    EXPECT_EQ(loop_.counters.memThreats, 1);
}
