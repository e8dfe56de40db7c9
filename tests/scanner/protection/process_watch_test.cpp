// The process watch over a /proc of the test's own (the pass logic) and
// over the real one with a child the test starts (a threat stopped and
// announced, then let run once marked safe).

#include "scanner/protection/interpreted_file.h"
#include "scanner/protection/process_watch.h"
#include "scanner/protection/threat_popup_actions.h"
#include "scanner/response/history.h"
#include "scanner/response/response_fixture.h"
#include "scanner/shell/settings.h"
#include "support/child_process.h"
#include "support/deep_tree.h"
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

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
        if (onPopup)
            onPopup();
    }
    void tellFailure(std::string_view text) override { failures.emplace_back(text); }
    void digestDone() override { digested = true; }

    int pumps = 0;
    std::atomic<bool> digested = false;
    std::function<void()> onPump;
    std::function<void()> onPopup;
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

    std::string name_;
    // Its own, so that a test run beside this one lists another file.
    const std::string mark_ = "listed as a threat by " + name_;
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
    auto child = std::make_unique<testing_support::ChildProcess>(program(), "", mark_);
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
    child = std::make_unique<testing_support::ChildProcess>(program(), "", mark_);
    pass();
    EXPECT_TRUE(child->endedByKill());
    EXPECT_EQ(view_.popups.size(), 2u);

    // "Mark this file as safe": the next start runs unharmed.
    const protection::ThreatPopupActions actions(lists_, platform::applicationFolder());
    EXPECT_EQ(actions.FreeLink5_Click(record), std::nullopt);
    pass();
    child = std::make_unique<testing_support::ChildProcess>(program(), "", mark_);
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
    std::ofstream(program(), std::ios::binary | std::ios::app) << mark_;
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

namespace {

// How a program is started: what is executed, its words, its working
// folder and what its environment adds.
struct Start {
    std::string program;
    std::vector<std::string> arguments;
    fs::path folder = {};
    std::vector<std::string> environment = {};
};

// A process the test starts, its input a pipe held open (a script that
// reads a line waits for good). Ended and reaped when it goes.
class Started {
public:
    explicit Started(const Start& start)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        input_ = ends[1];
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
        // A stand-in's output (tail prints the file it follows) is not the test's.
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (!start.folder.empty())
            ::posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
        std::vector<std::string> words = start.arguments;
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = start.environment;
        for (char** variable = environ; *variable; ++variable)
            variables.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int failed = ::posix_spawn(&pid_, start.program.c_str(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (failed != 0)
            throw std::runtime_error("cannot start " + start.program);
        // posix_spawn returns once the exec has begun; the command line is
        // set a moment later.
        for (int wait = 0; wait < 1000 && std::ifstream("/proc/" + std::to_string(pid_) + "/cmdline").peek() == EOF;
             ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Started()
    {
        ::close(input_);
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return pid_; }
    bool ended()
    {
        if (!reaped_)
            reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return reaped_;
    }
    bool running() { return !ended(); }
    // Waits up to a minute for its end (a busy machine runs a killed
    // process's exit late).
    bool endedByKill()
    {
        for (int wait = 0; wait < 6000 && !ended(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return reaped_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
    }
    // Whether SIGKILL was sent to it: it has ended, or the signal waits
    // for it, without reaping it.
    bool killSent() const
    {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
            return true;
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        constexpr unsigned long long kKillBit = 1ull << (SIGKILL - 1);
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
                if (std::stoull(line.substr(7), nullptr, 16) & kKillBit)
                    return true;
            }
            if (line.starts_with("State:") && line.find_first_of("ZX", 6) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// The watch over the real /proc against programs started the ways a threat
// would start to escape it. Listed programs are copies of sleep (or other
// files) with a mark of their own, listed for the test alone.
class EvasionTest : public testing_support::ResponseTest {
public:
    using ResponseTest::posix;

protected:
    EvasionTest() { EXPECT_TRUE(watch_.initialise()); }

    void pass()
    {
        watch_.CheckProcesses();
        settle(watch_, view_);
    }
    // Passes until `done` holds, for a minute at most.
    bool passesUntil(const std::function<bool()>& done)
    {
        for (int wait = 0; wait < 3000; ++wait) {
            pass();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

public:
    // A copy of a program with a mark appended; listed when asked.
    fs::path copy(const std::string& relative, bool listed, const fs::path& from = "/bin/sleep")
    {
        const fs::path path = posix(relative);
        fs::create_directories(path.parent_path());
        fs::copy_file(from, path, fs::copy_options::overwrite_existing);
        std::ofstream(path, std::ios::binary | std::ios::app)
            << "mark " << relative << " " << ++marks_ << " of test process " << ::getpid();
        fs::permissions(path, fs::perms::owner_all);
        if (listed)
            list(testing_support::contentOf(path));
        return path;
    }
    void list(const std::string& bytes)
    {
        listed_ += testing_support::hexDigest(bytes);
        lists_.threatSigs.assign(listed_);
    }
    static Start sleeping(const fs::path& program) { return {program.string(), {program.string(), "60"}}; }

protected:
    engine::SignatureLists lists_;
    bool protectionOn_ = true;
    RecordingView view_;
    protection::ProcessWatch watch_{lists_, protectionOn_, view_};
    std::string listed_;
    int marks_ = 0;
};

// A program the watch must end, started some way, and programs beside it
// that it must leave alone.
struct EvasionRow {
    const char* name;
    std::function<std::vector<Start>(EvasionTest&)> bystanders;
    std::function<Start(EvasionTest&)> threat;
    // The path the pop-up shows, where the row checks it.
    std::function<std::string(EvasionTest&)> shownPath = {};
};

void PrintTo(const EvasionRow& row, std::ostream* out)
{
    *out << row.name;
}

class EvasionRows : public EvasionTest, public ::testing::WithParamInterface<EvasionRow> {};

}  // namespace

TEST_P(EvasionRows, TheListedProgramIsEndedAndAnnouncedAndNoBystanderIs)
{
    std::vector<std::unique_ptr<Started>> bystanders;
    if (GetParam().bystanders) {
        for (const Start& start : GetParam().bystanders(*this))
            bystanders.push_back(std::make_unique<Started>(start));
    }
    pass();
    ASSERT_TRUE(view_.popups.empty());

    Started threat(GetParam().threat(*this));
    ASSERT_TRUE(passesUntil([&] { return threat.ended(); }));
    EXPECT_TRUE(threat.endedByKill());
    ASSERT_TRUE(passesUntil([&] { return !view_.popups.empty(); }));
    // The pop-up names the listed file where it is, for its actions.
    if (GetParam().shownPath) {
        EXPECT_EQ(view_.popups.front().path, GetParam().shownPath(*this));
    }
    for (int more = 0; more < 5; ++more)
        pass();
    for (const auto& bystander : bystanders)
        EXPECT_TRUE(bystander->running()) << bystander->pid();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EvasionRows,
    ::testing::Values(
        // Saved under the name of a program that runs already.
        EvasionRow{
            "UnderTheNameOfARunningProgram",
            [](EvasionTest& test) { return std::vector{EvasionRows::sleeping(test.copy("other/sleep", false))}; },
            [](EvasionTest& test) { return EvasionRows::sleeping(test.copy("x/sleep", true)); }},
        // A case variant of a running program's name.
        EvasionRow{"ACaseTwinOfARunningProgram",
                   [](EvasionTest& test) { return std::vector{EvasionRows::sleeping(test.copy("a/b1case", false))}; },
                   [](EvasionTest& test) { return EvasionRows::sleeping(test.copy("b/B1CASE", true)); }},
        // An unlisted program of the same name in another folder runs on.
        EvasionRow{"BesideAnUnlistedProgramOfTheSameName",
                   [](EvasionTest& test) { return std::vector{EvasionRows::sleeping(test.copy("clean/evil", false))}; },
                   [](EvasionTest& test) { return EvasionRows::sleeping(test.copy("listed/evil", true)); }},
        // Through the dynamic loader, by a name relative to its folder.
        EvasionRow{"ThroughTheDynamicLoader",
                   {},
                   [](EvasionTest& test) {
                       const fs::path program = test.copy("bin/evil", true);
                       const std::string loader = "/lib64/ld-linux-x86-64.so.2";
                       return Start{loader, {loader, "./evil", "60"}, program.parent_path()};
                   }},
        // A shell script: the shell is unlisted, the script is listed.
        EvasionRow{"AListedShellScript",
                   {},
                   [](EvasionTest& test) {
                       const fs::path script = test.posix("bin/evil.sh");
                       fs::create_directories(script.parent_path());
                       const std::string bytes = "#!/bin/sh\nread line\n# listed script\n";
                       std::ofstream(script, std::ios::binary) << bytes;
                       fs::permissions(script, fs::perms::owner_all);
                       test.list(bytes);
                       return Start{script.string(), {"./evil.sh"}, script.parent_path()};
                   },
                   [](EvasionTest& test) { return platform::toWindowsPath(test.posix("bin/evil.sh")); }},
        // Any program saved as the Wine loader is judged by its own file.
        EvasionRow{"SavedAsTheWineLoader",
                   {},
                   [](EvasionTest& test) { return EvasionRows::sleeping(test.copy("bin/wine64-preloader", true)); }},
        // An unlisted stand-in for Wine (it keeps watching the name it is
        // given, as Wine keeps running the program) given the listed
        // program by a relative name, a POSIX path and a Windows path in
        // another prefix than the scanner's.
        EvasionRow{"WineGivenARelativeName",
                   {},
                   [](EvasionTest& test) {
                       const fs::path program = test.copy("prefix/drive_c/apps/evil.exe", true);
                       const fs::path wine = test.copy("loader/wine", false, "/usr/bin/tail");
                       return Start{wine.string(), {"wine", "-F", "evil.exe"}, program.parent_path()};
                   }},
        EvasionRow{"WineGivenAPosixPath",
                   {},
                   [](EvasionTest& test) {
                       const fs::path program = test.copy("prefix/drive_c/apps/evil.exe", true);
                       const fs::path wine = test.copy("loader/wine64", false, "/usr/bin/tail");
                       return Start{wine.string(), {"wine64", "-F", program.string()}};
                   }},
        EvasionRow{
            "WineGivenAWindowsPathInItsOwnPrefix",
            {},
            [](EvasionTest& test) {
                test.copy("prefix/drive_c/Apps/Evil.exe", true);
                fs::create_directories(test.posix("prefix/dosdevices"));
                fs::create_symlink("../drive_c", test.posix("prefix/dosdevices/c:"));
                const fs::path wine = test.copy("loader/wine", false, "/usr/bin/tail");
                return Start{wine.string(),
                             {"wine", "-F", "C:\\apps\\EVIL.EXE"},
                             test.posix("loader"),
                             {"WINEPREFIX=" + test.posix("prefix").string()}};
            },
            [](EvasionTest& test) { return platform::toWindowsPath(test.posix("prefix/drive_c/Apps/Evil.exe")); }},
        // While a sparse 8 GB unlisted program runs: its digest, made in
        // the background, holds up nothing.
        EvasionRow{"WhileASparseEightGigabyteProgramRuns",
                   [](EvasionTest& test) {
                       const fs::path sparse = test.copy("big/sparse", false);
                       fs::resize_file(sparse, std::uintmax_t{8} << 30);
                       return std::vector{EvasionRows::sleeping(sparse)};
                   },
                   [](EvasionTest& test) { return EvasionRows::sleeping(test.copy("bin/evil", true)); }}),
    [](const ::testing::TestParamInfo<EvasionRow>& row) { return std::string(row.param.name); });

// A program run from a memory file: its program has no name on any disk.
TEST_F(EvasionTest, AProgramRunFromAMemoryFileIsEnded)
{
    const std::string bytes = testing_support::contentOf(copy("bin/evil", true));
    const int memory = ::memfd_create("evil", 0);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(::write(memory, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const std::string path = "/proc/self/fd/" + std::to_string(memory);
    Started threat({path, {"evil", "60"}});
    ::close(memory);
    ASSERT_TRUE(passesUntil([&] { return threat.ended(); }));
    EXPECT_TRUE(threat.endedByKill());
    EXPECT_TRUE(passesUntil([&] { return !view_.popups.empty(); }));
}

// A program under a path longer than the system's limit for a path.
TEST_F(EvasionTest, AProgramUnderAPathPastTheLengthLimitIsEnded)
{
    const fs::path listed = copy("bin/evil", true);
    fs::create_directories(posix("deep"));
    const testing_support::DeepTree tree(posix("deep"), 20, 250, "", testing_support::contentOf(listed));
    ASSERT_GT(tree.file(20).native().size(), 4096u);
    // Down to the deepest copy by folder descriptor, where a path cannot reach.
    int folder = ::open(posix("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= 20 && folder >= 0; ++level) {
        const int inner = ::openat(folder, tree.folder(level).filename().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
    }
    ASSERT_GE(folder, 0);
    const int program = ::openat(folder, tree.file(20).filename().c_str(), O_RDONLY);
    ::close(folder);
    ASSERT_GE(program, 0);
    ASSERT_EQ(::fchmod(program, 0700), 0);
    std::unique_ptr<Started> threat;
    {
        threat = std::make_unique<Started>(Start{"/proc/self/fd/" + std::to_string(program), {"evil", "60"}});
        ::close(program);
    }
    ASSERT_TRUE(passesUntil([&] { return threat->ended(); }));
    EXPECT_TRUE(threat->endedByKill());
    EXPECT_TRUE(passesUntil([&] { return !view_.popups.empty(); }));
}

// Restarted in a loop: once found listed, every later start is ended at
// the pass that sees it, a second one started while the first runs too,
// and each new start after all ended is announced again.
TEST_F(EvasionTest, AListedProgramRestartedIsEndedEveryTime)
{
    const fs::path program = copy("bin/evil", true);
    for (int start = 1; start <= 3; ++start) {
        Started first(sleeping(program));
        Started second(sleeping(program));
        ASSERT_TRUE(passesUntil([&] { return first.ended() && second.ended(); })) << start;
        EXPECT_TRUE(first.endedByKill()) << start;
        EXPECT_TRUE(second.endedByKill()) << start;
        pass();
        EXPECT_EQ(view_.popups.size(), static_cast<std::size_t>(start));
    }
}

// The announcement comes after the ending: whatever the pop-up does (a
// message that waits for OK), the process is already gone.
TEST_F(EvasionTest, EveryListedProcessIsEndedBeforeTheAnnouncement)
{
    Started threat(sleeping(copy("readonly/evil", true)));
    bool endedFirst = false;
    view_.onPopup = [&] { endedFirst = threat.killSent(); };
    ASSERT_TRUE(passesUntil([&] { return !view_.popups.empty(); }));
    EXPECT_TRUE(endedFirst);
    EXPECT_TRUE(threat.endedByKill());
}

// The word of a command line that names the file an interpreter runs.
TEST(InterpretedArgument, TheFileAnInterpreterRunsIsFoundPastItsOptions)
{
    using protection::Interpreter;
    struct Row {
        Interpreter interpreter;
        std::vector<std::string> arguments;
        std::optional<std::string> file;
    };
    for (const Row& row : std::initializer_list<Row>{
             {Interpreter::Loader, {"ld.so", "./evil", "60"}, "./evil"},
             {Interpreter::Loader, {"ld.so", "--library-path", "/x", "--argv0", "nice", "evil"}, "evil"},
             {Interpreter::Loader, {"ld.so", "--list"}, std::nullopt},
             {Interpreter::Shell, {"sh", "./evil.sh", "a"}, "./evil.sh"},
             {Interpreter::Shell, {"/bin/sh", "-e", "-o", "pipefail", "evil.sh"}, "evil.sh"},
             {Interpreter::Shell, {"bash", "--rcfile", "rc", "evil.sh"}, "evil.sh"},
             {Interpreter::Shell, {"sh", "-c", "evil.sh"}, std::nullopt},
             {Interpreter::Shell, {"bash", "-ec", "evil.sh"}, std::nullopt},
             {Interpreter::Shell, {"bash"}, std::nullopt},
             {Interpreter::Shell, {"sh", "--", "-evil.sh"}, "-evil.sh"},
             {Interpreter::Python, {"python3", "-u", "-W", "ignore", "evil.py"}, "evil.py"},
             {Interpreter::Python, {"python3", "-m", "http.server"}, std::nullopt},
             {Interpreter::Python, {"python3", "-c", "print()"}, std::nullopt},
             {Interpreter::Perl, {"perl", "-w", "evil.pl"}, "evil.pl"},
             {Interpreter::Perl, {"perl", "-MExporter", "evil.pl"}, "evil.pl"},
             {Interpreter::Perl, {"perl", "-ne", "print", "file"}, std::nullopt},
             {Interpreter::Wine, {"wine", "evil.exe"}, "evil.exe"},
             {Interpreter::Wine, {"C:\\apps\\evil.exe"}, "C:\\apps\\evil.exe"},
             {Interpreter::Wine, {"/usr/bin/wine64-preloader", "C:\\x.exe"}, "C:\\x.exe"},
         }) {
        EXPECT_EQ(protection::interpretedArgument(row.interpreter, row.arguments), row.file)
            << testing::PrintToString(row.arguments);
    }
}

TEST(InterpretedArgument, InterpretersAreKnownByTheirProgramsFileName)
{
    using protection::Interpreter;
    for (const auto& [name, interpreter] : std::initializer_list<std::pair<const char*, Interpreter>>{
             {"ld-linux-x86-64.so.2", Interpreter::Loader},
             {"sh", Interpreter::Shell},
             {"bash", Interpreter::Shell},
             {"dash", Interpreter::Shell},
             {"python3", Interpreter::Python},
             {"python3.11", Interpreter::Python},
             {"perl", Interpreter::Perl},
             {"perl5.36.0", Interpreter::Perl},
             {"wine", Interpreter::Wine},
             {"wine64-preloader", Interpreter::Wine},
             {"sleep", Interpreter::None},
             {"shred", Interpreter::None},
             {"python3-evil", Interpreter::None},
         })
        EXPECT_EQ(protection::interpreterNamed(name), interpreter) << name;
}
