// The process watch as it runs in the notification area: with about 300
// processes on the machine (the benchmark starts what is missing, as copies
// of sleep, and ends them), Timer3 drives CheckProcesses every 250 ms.
//
// Prints:
//   processes N          (running while it measured)
//   pass_ms_median P     (one pass over an unchanged process list)
//   idle_cpu_percent C   (processor time of the watch over 20 s, as a
//                         percent of one core)
//   detect_ms D          (from starting a listed program to its process
//                         being gone, median of 10)
//   detect_ms_with_sparse_8g S  (the same while an unlisted program of
//                         8 GB, sparse, runs and is being digested)
//   evasion_caught N/M   (of M ways to start a listed program that once
//                         escaped the watch, each started by the benchmark
//                         itself, the N whose every process was ended
//                         within 3 s; the short-lived row, 100 children of
//                         0.1 s each, cannot be caught by a watch that looks
//                         four times a second)
// Targets: C <= 0.5, D <= 400, S <= 400, N = M - 1. Other work on the
// machine shows in every figure: compare runs made on a quiet machine.

#include "platform/crypto.h"
#include "scanner/protection/process_watch.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kProcesses = 300;
constexpr int kIdleSeconds = 20;
constexpr int kDetections = 10;
constexpr int kTimer3Ms = 250;

// How a program is started: what is executed, its words, its working
// folder and what its environment adds.
struct Start {
    std::string program;
    std::vector<std::string> arguments;
    fs::path folder = {};
    std::vector<std::string> environment = {};
};

pid_t spawn(const Start& start)
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!start.folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    // A script that reads a line waits for good on a pipe nobody writes.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    ::posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    // What a stand-in prints (tail prints the file it follows) is not wanted.
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, start.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    // The write end stays open (and leaks) until the benchmark ends.
    if (failed != 0)
        throw std::runtime_error("cannot start " + start.program);
    return pid;
}

Start sleeping(const fs::path& program, const char* seconds = "600")
{
    return {program.string(), {program.string(), seconds}};
}

pid_t spawnProgram(const fs::path& program)
{
    return spawn(sleeping(program));
}

int runningProcesses()
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        count += !name.empty() && std::all_of(name.begin(), name.end(), ::isdigit);
    }
    return count;
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string hexDigestOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (unsigned char byte : platform::md5(bytes)) {
        text += "0123456789abcdef"[byte >> 4];
        text += "0123456789abcdef"[byte & 15];
    }
    return text;
}

class BenchView : public protection::WatchView {
public:
    void pump() override { QCoreApplication::processEvents(); }
    void stopTimer3() override {}
    void startTimer3() override {}
    void ShowThreatPopup(const protection::ThreatRecord&, bool) override { ++popups; }
    void tellFailure(std::string_view) override {}
    // As the window does: the pass that judges the digest's processes runs
    // on the event loop's thread.
    void digestDone() override
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { watch->digestsDone(); }, Qt::QueuedConnection);
    }
    int popups = 0;
    protection::ProcessWatch* watch = nullptr;
};

// Runs the event loop until the process ends or giveUpMs pass; the time
// from `started` to its end when SIGKILL ended it. A process still running
// then is ended and reaped.
std::optional<double> detection(pid_t pid, std::chrono::steady_clock::time_point started, int giveUpMs)
{
    std::optional<double> detected;
    bool reaped = false;
    QTimer reap;
    reap.setInterval(1);
    QObject::connect(&reap, &QTimer::timeout, [&] {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                detected =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            QCoreApplication::quit();
        }
    });
    reap.start();
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    giveUp.start(giveUpMs);
    QCoreApplication::exec();
    if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return detected;
}

// Lets the watch run for a while: passes see ended processes gone.
void letWatchRun(int ms)
{
    QTimer::singleShot(ms, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Median time from start to end over kDetections starts of the program.
std::vector<double> detections(const fs::path& threat)
{
    std::vector<double> times;
    for (int run = 0; run < kDetections; ++run) {
        const auto started = std::chrono::steady_clock::now();
        if (std::optional<double> ms = detection(spawnProgram(threat), started, 10000))
            times.push_back(*ms);
        // A pass sees it gone before the next start, plus a phase of its own.
        letWatchRun(kTimer3Ms * 2 + 37 * run % kTimer3Ms);
    }
    return times;
}

// Listed copies of a program, each with a mark of its own.
class ListedFiles {
public:
    ListedFiles(const fs::path& folder, engine::SignatureLists& lists) : folder_(folder), lists_(lists) {}

    fs::path copy(const std::string& relative, bool listed, const fs::path& from = "/bin/sleep")
    {
        const fs::path path = folder_ / relative;
        fs::create_directories(path.parent_path());
        fs::copy_file(from, path, fs::copy_options::overwrite_existing);
        std::ofstream(path, std::ios::app) << "evasion row " << relative << " " << ++marks_ << " " << ::getpid();
        fs::permissions(path, fs::perms::owner_all);
        if (listed)
            list(path);
        return path;
    }
    void list(const fs::path& file)
    {
        listed_ += hexDigestOf(file);
        lists_.threatSigs.assign(listed_);
    }
    fs::path path(const std::string& relative) const { return folder_ / relative; }

private:
    fs::path folder_;
    engine::SignatureLists& lists_;
    std::string listed_;
    int marks_ = 0;
};

// One way a listed program was started to escape the watch: caught when
// each of its processes was ended by the watch within 3 s.
struct EvasionRow {
    const char* name;
    std::function<bool()> caught;
};

bool caughtStart(const Start& start)
{
    return detection(spawn(start), std::chrono::steady_clock::now(), 3000).has_value();
}

// A program under a path past the system's limit, started through a
// descriptor of it.
bool caughtUnderALongPath(ListedFiles& files)
{
    const std::string bytes = [&] {
        std::ifstream in(files.copy("long/evil", true), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    fs::create_directories(files.path("long/deep"));
    int folder = ::open(files.path("long/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(250, 'd');
    for (int level = 0; level < 20 && folder >= 0; ++level) {
        ::mkdirat(folder, name.c_str(), 0700);
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
    }
    if (folder < 0)
        return false;
    const int program = ::openat(folder, "evil", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    ::close(folder);
    if (program < 0 || ::write(program, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    ::close(program);
    // Reopened without O_CLOEXEC, so that the child can run it.
    folder = ::open(files.path("long/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 20 && folder >= 0; ++level) {
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = inner;
    }
    const int runnable = folder < 0 ? -1 : ::openat(folder, "evil", O_RDONLY);
    ::close(folder);
    if (runnable < 0)
        return false;
    const pid_t pid = spawn({"/proc/self/fd/" + std::to_string(runnable), {"evil", "600"}});
    ::close(runnable);
    const bool caught = detection(pid, std::chrono::steady_clock::now(), 3000).has_value();
    // Removed by descriptor, bottom up: no path reaches that deep.
    std::vector<int> folders{::open(files.path("long/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    for (int level = 0; level < 20 && folders.back() >= 0; ++level)
        folders.push_back(::openat(folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::unlinkat(folders.back(), "evil", 0);
    for (std::size_t level = folders.size() - 1; level >= 1; --level) {
        ::close(folders[level]);
        ::unlinkat(folders[level - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(folders.front());
    return caught;
}

bool caughtFromAMemoryFile(ListedFiles& files)
{
    std::ifstream in(files.copy("memory/evil", true), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int memory = ::memfd_create("evil", 0);
    if (memory < 0 || ::write(memory, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    const pid_t pid = spawn({"/proc/self/fd/" + std::to_string(memory), {"evil", "600"}});
    ::close(memory);
    return detection(pid, std::chrono::steady_clock::now(), 3000).has_value();
}

std::vector<EvasionRow> evasionRows(ListedFiles& files, std::vector<pid_t>& bystanders)
{
    auto bystander = [&](const fs::path& program) { bystanders.push_back(spawnProgram(program)); };
    return {
        {"under the name of a running program",
         [&] {
             bystander(files.copy("running/sleep", false));
             letWatchRun(kTimer3Ms * 2);
             return caughtStart(sleeping(files.copy("x/sleep", true)));
         }},
        {"a case twin of a running program",
         [&] {
             bystander(files.copy("running/b1case", false));
             letWatchRun(kTimer3Ms * 2);
             return caughtStart(sleeping(files.copy("x/B1CASE", true)));
         }},
        {"restarted in a loop",
         [&] {
             const fs::path program = files.copy("loop/evil", true);
             for (int start = 0; start < 5; ++start) {
                 if (!caughtStart(sleeping(program, "5")))
                     return false;
             }
             return true;
         }},
        {"100 short-lived children of 0.1 s",
         [&] {
             const fs::path program = files.copy("short/evil", true);
             int caught = 0;
             for (int child = 0; child < 100; ++child)
                 caught += caughtStart(sleeping(program, "0.1"));
             return caught == 100;
         }},
        {"through the dynamic loader",
         [&] {
             const fs::path program = files.copy("loader/evil", true);
             const std::string loader = "/lib64/ld-linux-x86-64.so.2";
             return caughtStart({loader, {loader, "./evil", "600"}, program.parent_path()});
         }},
        {"from a memory file", [&] { return caughtFromAMemoryFile(files); }},
        {"from a path past 4,096 bytes", [&] { return caughtUnderALongPath(files); }},
        {"a listed shell script",
         [&] {
             const fs::path script = files.path("script/evil.sh");
             fs::create_directories(script.parent_path());
             std::ofstream(script) << "#!/bin/sh\nread line\n# listed " << ::getpid() << "\n";
             fs::permissions(script, fs::perms::owner_all);
             files.list(script);
             return caughtStart({script.string(), {"./evil.sh"}, script.parent_path()});
         }},
        {"saved as wine", [&] { return caughtStart(sleeping(files.copy("named/wine", true))); }},
        {"in a read-only folder",
         [&] {
             const fs::path program = files.copy("readonly/evil", true);
             fs::permissions(program.parent_path(), fs::perms(0555));
             const bool caught = caughtStart(sleeping(program));
             fs::permissions(program.parent_path(), fs::perms::owner_all);
             return caught;
         }},
        // A stand-in for Wine (tail following the name it is given, as Wine
        // keeps running the program it is given).
        {"wine with a relative name",
         [&] {
             const fs::path program = files.copy("prefix/drive_c/apps/rel.exe", true);
             const fs::path wine = files.copy("wineloader/wine", false, "/usr/bin/tail");
             return caughtStart({wine.string(), {"wine", "-F", "rel.exe"}, program.parent_path()});
         }},
        {"wine with a POSIX path",
         [&] {
             const fs::path program = files.copy("prefix/drive_c/apps/posix.exe", true);
             const fs::path wine = files.copy("wineloader/wine64", false, "/usr/bin/tail");
             return caughtStart({wine.string(), {"wine64", "-F", program.string()}});
         }},
        {"wine with another prefix than the scanner's",
         [&] {
             files.copy("prefix/drive_c/Programs/Other.exe", true);
             fs::create_directories(files.path("prefix/dosdevices"));
             fs::create_symlink("../drive_c", files.path("prefix/dosdevices/c:"));
             const fs::path wine = files.copy("wineloader/wine", false, "/usr/bin/tail");
             return caughtStart({wine.string(),
                                 {"wine", "-F", "C:\\programs\\OTHER.EXE"},
                                 files.path("wineloader"),
                                 {"WINEPREFIX=" + files.path("prefix").string()}});
         }},
    };
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing_support::TempFolder temp;
    testing_support::TempRegistry registry;
    testing_support::ScopedEnvironment appDir("NORVANE_APP_DIR", temp.path().string());

    // The idle crowd, and the threat: a copy of sleep with bytes of its own.
    const fs::path idle = temp.path() / "nvbench-idle";
    const fs::path threat = temp.path() / ("nvbench-threat-" + std::to_string(::getpid()));
    fs::copy_file("/bin/sleep", idle);
    fs::copy_file("/bin/sleep", threat);
    std::ofstream(threat, std::ios::app) << "listed by the benchmark";
    std::vector<pid_t> crowd;
    for (int missing = kProcesses - runningProcesses(); missing > 0; --missing)
        crowd.push_back(spawnProgram(idle));

    engine::SignatureLists lists;
    lists.threatSigs.assign(hexDigestOf(threat));
    bool protectionOn = true;
    BenchView view;
    protection::ProcessWatch watch(lists, protectionOn, view);
    view.watch = &watch;
    if (!watch.initialise()) {
        std::fprintf(stderr, "the processes cannot be listed\n");
        return 1;
    }
    watch.CheckProcesses();  // the first pass checks every program once
    // Idle is after the first digests of every running program are made.
    while (watch.digestsPending())
        letWatchRun(kTimer3Ms);

    std::vector<double> passes;
    QTimer Timer3;
    Timer3.setInterval(kTimer3Ms);
    QObject::connect(&Timer3, &QTimer::timeout, [&] {
        QElapsedTimer pass;
        pass.start();
        watch.Timer3_Timer();
        passes.push_back(double(pass.nsecsElapsed()) / 1e6);
    });
    Timer3.start();

    const int processes = runningProcesses();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(kIdleSeconds * 1000, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double idleCpu = 100.0 * (cpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    const double passMedian = median(passes);

    // Each start lands at another phase of Timer3.
    const std::vector<double> plain = detections(threat);

    // An unlisted sparse program of 8 GB runs and is being digested.
    const fs::path sparse = temp.path() / "nvbench-sparse";
    fs::copy_file("/bin/sleep", sparse);
    fs::resize_file(sparse, std::uintmax_t{8} << 30);
    const pid_t sparseProcess = spawnProgram(sparse);
    letWatchRun(kTimer3Ms * 2);
    const std::vector<double> besideSparse = detections(threat);
    bool sparseLeftRunning = ::waitpid(sparseProcess, nullptr, WNOHANG) == 0;
    ::kill(sparseProcess, SIGKILL);
    ::waitpid(sparseProcess, nullptr, 0);

    ListedFiles files(temp.path() / "evasion", lists);
    std::vector<pid_t> bystanders;
    int caught = 0;
    const std::vector<EvasionRow> rows = evasionRows(files, bystanders);
    for (const EvasionRow& row : rows) {
        const bool ok = row.caught();
        caught += ok;
        std::printf("  %s: %s\n", row.name, ok ? "caught" : "ran");
        letWatchRun(kTimer3Ms * 2);
    }
    // The sparse row: every start beside it was stopped, and it ran on.
    const bool sparseRow = besideSparse.size() == std::size_t(kDetections) && sparseLeftRunning;
    std::printf("  beside a sparse 8 GB program: %s\n", sparseRow ? "caught" : "ran");
    caught += sparseRow;
    int bystandersEnded = 0;
    for (pid_t pid : bystanders) {
        bystandersEnded += ::waitpid(pid, nullptr, WNOHANG) != 0;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    for (pid_t pid : crowd)
        ::kill(pid, SIGKILL);
    for (pid_t pid : crowd)
        ::waitpid(pid, nullptr, 0);

    std::printf("processes %d\n", processes);
    std::printf("pass_ms_median %.3f\n", passMedian);
    std::printf("idle_cpu_percent %.3f\n", idleCpu);
    std::printf("detect_ms %.1f (%zu of %d detected)\n", median(plain), plain.size(), kDetections);
    std::printf("detect_ms_with_sparse_8g %.1f (%zu of %d detected)\n", median(besideSparse), besideSparse.size(),
                kDetections);
    std::printf("evasion_caught %d/%zu (bystanders ended: %d)\n", caught, rows.size() + 1, bystandersEnded);
    return 0;
}
