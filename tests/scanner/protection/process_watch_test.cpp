// The process watch over a /proc of the test's own (the pass logic) and
// over the real one with a child the test starts (a threat stopped and
// announced, then let run once marked safe).

#include "scanner/protection/process_watch.h"
#include "scanner/protection/threat_popup_actions.h"
#include "scanner/response/history.h"
#include "scanner/response/response_fixture.h"
#include "scanner/shell/settings.h"
#include "support/child_process.h"
#include "support/digest_text.h"
#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using protection::ThreatRecord;
using testing_support::ScopedEnvironment;
using testing_support::TempFolder;

namespace {

class RecordingView : public protection::WatchView {
public:
    void pump() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
    void stopTimer3() override { events.push_back("stop"); }
    void startTimer3() override { events.push_back("start"); }
    void ShowThreatPopup(const ThreatRecord& record, bool offerMarkSafe) override
    {
        events.push_back("popup " + record.name + (offerMarkSafe ? " offering mark safe" : ""));
        popups.push_back(record);
    }
    void tellFailure(std::string_view text) override { failures.emplace_back(text); }
    void digestDone() override { digested = true; }

    int pumps = 0;
    std::atomic<bool> digested = false;
    std::function<void()> onPump;
    std::vector<std::string> events;
    std::vector<ThreatRecord> popups;
    std::vector<std::string> failures;
};

// What the window does between ticks: once the digests asked for are made,
// it runs the pass that judges their processes. Waits up to a minute.
void settle(protection::ProcessWatch& watch, RecordingView& view)
{
    for (int wait = 0; wait < 6000; ++wait) {
        if (view.digested.exchange(false))
            watch.digestsDone();
        else if (!watch.digestsPending())
            return;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the digests were not made within a minute";
}

constexpr const char* kThreat = "nvtest-threat.exe";
constexpr const char* kThreatBytes = "threat program";
constexpr const char* kSafeBytes = "threat program marked safe";

// A /proc of its own over program files on drive C:; the threat list holds
// the threat and a program the user marked safe.
class FakeProcWatch : public testing_support::ResponseTest {
protected:
    FakeProcWatch()
    {
        threat(std::string("bin/") + kThreat, kThreatBytes);
        threat("bin/nvtest-safe.exe", kSafeBytes);
        lists_.threatSigs.assign(testing_support::hexDigest(kThreatBytes) + testing_support::hexDigest(kSafeBytes));
        lists_.safeSigs.assign(testing_support::hexDigest(kSafeBytes));
    }

    void run(platform::ProcessId id, const std::string& name) const
    {
        const fs::path folder = proc_.path() / std::to_string(id);
        fs::create_directories(folder);
        fs::create_symlink(posix("bin/" + name), folder / "exe");
    }
    void end(platform::ProcessId id) const { fs::remove_all(proc_.path() / std::to_string(id)); }

    std::vector<std::string> names(std::initializer_list<const char*> list) const { return {list.begin(), list.end()}; }
    // A tick of Timer3, and what the window does until its digests are judged.
    void pass()
    {
        watch_.CheckProcesses();
        settle(watch_, view_);
    }

    TempFolder proc_;
    ScopedEnvironment root_{"NORVANE_PROC_ROOT", proc_.path().string()};
    engine::SignatureLists lists_;
    bool protectionOn_ = true;
    RecordingView view_;
    protection::ProcessWatch watch_{lists_, protectionOn_, view_};
};

}  // namespace

TEST_F(FakeProcWatch, TheFirstPassChecksEveryRunningProgramOnce)
{
    threat("bin/nvtest-clean", "clean program");
    run(10, kThreat);
    run(11, kThreat);
    run(12, "nvtest-clean");
    run(13, "nvtest-safe.exe");
    run(14, "nvtest-missing");                    // its file is gone: no digest
    run(15, " ");                                 // a blank name is not learnt
    fs::create_directories(proc_.path() / "16");  // a kernel thread: no row
    ASSERT_TRUE(watch_.initialise());
    pass();

    // The first pass asks for the digests; the pass after them announces.
    EXPECT_EQ(view_.events, std::vector<std::string>({"stop", "popup nvtest-threat.exe offering mark safe", "start"}));
    ASSERT_EQ(view_.popups.size(), 1u);
    EXPECT_EQ(view_.popups[0].name, kThreat);
    EXPECT_EQ(view_.popups[0].digest, testing_support::hexDigest(kThreatBytes));
    EXPECT_EQ(view_.popups[0].path, "C:\\bin\\nvtest-threat.exe");
    EXPECT_EQ(watch_.List11(), names({kThreat, "nvtest-clean", "nvtest-safe.exe", "nvtest-missing"}));
    EXPECT_EQ(shell::readSettingNumber(shell::Setting::Threats), 1);
    const std::vector<response::TextRecord> history = response::loadHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0][0], kThreat);
    EXPECT_EQ(history[0][2], "c:\\bin\\nvtest-threat.exe");
    EXPECT_TRUE(view_.failures.empty());
}

// Programs are followed by name: a second process of a known name is not
// examined, and a name is examined again only once all its processes ended.
TEST_F(FakeProcWatch, ANameIsExaminedAgainOnlyAfterAllItsProcessesEnded)
{
    threat("bin/nvtest-clean", "clean program");
    run(5, "nvtest-clean");
    ASSERT_TRUE(watch_.initialise());
    pass();
    ASSERT_TRUE(view_.popups.empty());

    struct Step {
        const char* what;
        std::function<void()> change;
        std::size_t popups;
        bool threatKnown;
    };
    for (const Step& step : std::initializer_list<Step>{
             {"the threat starts", [this] { run(20, kThreat); }, 1, true},
             {"a second process of it starts", [this] { run(21, kThreat); }, 1, true},
             {"the first ends, the second runs on", [this] { end(20); }, 1, true},
             {"the last one ends", [this] { end(21); }, 1, false},
             {"it starts anew", [this] { run(22, kThreat); }, 2, true},
         }) {
        step.change();
        pass();
        EXPECT_EQ(view_.popups.size(), step.popups) << step.what;
        const auto& known = watch_.List11();
        EXPECT_EQ(std::find(known.begin(), known.end(), kThreat) != known.end(), step.threatKnown) << step.what;
    }
    // Timer3 is stopped around each examination of a new program.
    EXPECT_EQ(view_.events,
              std::vector<std::string>({"stop", "popup nvtest-threat.exe offering mark safe", "start", "stop",
                                        "popup nvtest-threat.exe offering mark safe", "start"}));
    EXPECT_EQ(shell::readSettingNumber(shell::Setting::Threats), 2);
}

TEST_F(FakeProcWatch, WithProtectionOffNoPassRunsAndItResumesWithTheKnownList)
{
    threat("bin/nvtest-a", "a");
    threat("bin/nvtest-b", "b");
    run(5, "nvtest-a");
    run(6, "nvtest-b");
    ASSERT_TRUE(watch_.initialise());
    watch_.Timer3_Timer();
    settle(watch_, view_);
    ASSERT_EQ(watch_.List11(), names({"nvtest-a", "nvtest-b"}));

    protectionOn_ = false;
    run(7, kThreat);
    end(6);
    watch_.Timer3_Timer();
    EXPECT_TRUE(view_.popups.empty());
    EXPECT_EQ(watch_.List11(), names({"nvtest-a", "nvtest-b"}));

    protectionOn_ = true;
    watch_.Timer3_Timer();
    settle(watch_, view_);
    EXPECT_EQ(view_.popups.size(), 1u);
    EXPECT_EQ(watch_.List11(), names({"nvtest-a", kThreat}));
}

// A pass lets window events run; a Timer3 tick among them must not start a
// pass inside the pass.
TEST_F(FakeProcWatch, ATickWhileAPassRunsStartsNoSecondPass)
{
    threat("bin/nvtest-a", "a");
    run(5, "nvtest-a");
    ASSERT_TRUE(watch_.initialise());
    pass();
    int ticks = 0;
    view_.onPump = [&] {
        if (ticks++ > 0)
            return;
        run(8, kThreat);
        watch_.Timer3_Timer();
    };
    watch_.CheckProcesses();
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(view_.popups.empty());
    EXPECT_EQ(watch_.List11(), names({"nvtest-a"}));
    pass();
    EXPECT_EQ(view_.popups.size(), 1u);
}

TEST_F(FakeProcWatch, WithoutAProcessListNoPassRuns)
{
    ScopedEnvironment noProc("NORVANE_PROC_ROOT", (proc_.path() / "none").string());
    run(5, kThreat);
    EXPECT_FALSE(watch_.initialise());
    watch_.CheckProcesses();
    watch_.Timer3_Timer();
    EXPECT_TRUE(watch_.List11().empty());
    EXPECT_TRUE(view_.popups.empty());
}

// A shell that runs a program in its own place only when told to: a
// process that appears under one name and starts its program long after.
class LateStart {
public:
    explicit LateStart(const fs::path& program) : program_(program)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        ::posix_spawn_file_actions_addclose(&actions, ends[1]);
        std::string shell = "sh", option = "-c", script = "read go; exec \"$0\" 60", path = program.string();
        char* argv[] = {shell.data(), option.data(), script.data(), path.data(), nullptr};
        const int failed = ::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        go_ = ends[1];
        if (failed != 0)
            throw std::runtime_error("cannot start sh");
    }
    ~LateStart()
    {
        ::close(go_);
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LateStart(const LateStart&) = delete;
    LateStart& operator=(const LateStart&) = delete;

    // Tells the shell to run the program, and waits until it does.
    bool startProgram()
    {
        if (::write(go_, "go\n", 3) != 3)
            return false;
        const fs::path exe = "/proc/" + std::to_string(pid_) + "/exe";
        for (int wait = 0; wait < 500; ++wait) {
            std::error_code error;
            if (fs::read_symlink(exe, error) == program_)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool endedByKill()
    {
        int status = 0;
        for (int wait = 0; wait < 500 && !reaped_; ++wait) {
            reaped_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!reaped_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return reaped_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    fs::path program_;
    pid_t pid_ = -1;
    int go_ = -1;
    bool reaped_ = false;
};

// The real /proc, with a child the test starts: a copy of sleep with a mark
// of its own, so that no other program on the machine has its digest.
class RealProcWatch : public testing_support::ResponseTest {
protected:
    RealProcWatch() : name_("nvtest-" + testing_support::uniqueProgramName("-watch.exe")) {}

    fs::path program() const { return posix("bin/" + name_); }
    static constexpr const char* kMark = "listed as a threat";

    std::string name_;
    engine::SignatureLists lists_;
    bool protectionOn_ = true;
    RecordingView view_;
    protection::ProcessWatch watch_{lists_, protectionOn_, view_};

    void pass()
    {
        watch_.CheckProcesses();
        settle(watch_, view_);
    }
};

TEST_F(RealProcWatch, AListedProgramIsEndedAndAnnouncedAndRunsOnceMarkedSafe)
{
    auto child = std::make_unique<testing_support::ChildProcess>(program(), "", kMark);
    lists_.threatSigs.assign(testing_support::hexDigest(testing_support::contentOf(program())));

    // Running before the watch started: the first pass stops it.
    ASSERT_TRUE(watch_.initialise());
    pass();
    EXPECT_TRUE(child->endedByKill());
    ASSERT_EQ(view_.popups.size(), 1u);
    EXPECT_EQ(view_.events, std::vector<std::string>({"stop", "popup " + name_ + " offering mark safe", "start"}));
    const ThreatRecord record = view_.popups.back();
    EXPECT_EQ(record.path, platform::toWindowsPath(program()));

    // Gone, then started again: examined again.
    pass();
    child = std::make_unique<testing_support::ChildProcess>(program(), "", kMark);
    pass();
    EXPECT_TRUE(child->endedByKill());
    EXPECT_EQ(view_.popups.size(), 2u);

    // "Mark this file as safe": the next start runs unharmed.
    const protection::ThreatPopupActions actions(lists_, platform::applicationFolder());
    EXPECT_EQ(actions.FreeLink5_Click(record), std::nullopt);
    pass();
    child = std::make_unique<testing_support::ChildProcess>(program(), "", kMark);
    pass();
    pass();
    EXPECT_TRUE(child->running());
    EXPECT_EQ(view_.popups.size(), 2u);
}

// The watch keeps the names it has read and reads a known process's link
// again only now and then; a program its process starts long after it
// appeared is still stopped within a few passes.
TEST_F(RealProcWatch, AProgramStartedLongAfterItsProcessAppearedIsStopped)
{
    fs::create_directories(program().parent_path());
    fs::copy_file("/bin/sleep", program());
    std::ofstream(program(), std::ios::binary | std::ios::app) << kMark;
    fs::permissions(program(), fs::perms::owner_all);
    lists_.threatSigs.assign(testing_support::hexDigest(testing_support::contentOf(program())));

    LateStart shell(program());
    ASSERT_TRUE(watch_.initialise());
    for (int listing = 0; listing < 20; ++listing)
        pass();
    EXPECT_TRUE(view_.popups.empty());

    ASSERT_TRUE(shell.startProgram());
    int passes = 0;
    while (view_.popups.empty() && passes < 20) {
        pass();
        ++passes;
    }
    EXPECT_LE(passes, 8);
    EXPECT_TRUE(shell.endedByKill());
    ASSERT_EQ(view_.popups.size(), 1u);
    EXPECT_EQ(view_.popups.front().name, name_);
}
