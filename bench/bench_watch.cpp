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
// Targets: C <= 0.5, D <= 400. Other work on the machine shows in every
// figure: compare runs made on a quiet machine.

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
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kProcesses = 300;
constexpr int kIdleSeconds = 20;
constexpr int kDetections = 10;
constexpr int kTimer3Ms = 250;

pid_t spawnProgram(const fs::path& program)
{
    std::string first = program.string();
    std::string seconds = "600";
    char* argv[] = {first.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + first);
    return pid;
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
    int popups = 0;
};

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
    if (!watch.initialise()) {
        std::fprintf(stderr, "the processes cannot be listed\n");
        return 1;
    }
    watch.CheckProcesses();  // the first pass checks every program once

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
    std::vector<double> detections;
    for (int run = 0; run < kDetections; ++run) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = spawnProgram(threat);
        QTimer reap;
        reap.setInterval(1);
        QObject::connect(&reap, &QTimer::timeout, [&] {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                detections.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
                QCoreApplication::quit();
            }
        });
        reap.start();
        QTimer giveUp;  // a start never stopped is not counted
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &app, &QCoreApplication::quit);
        giveUp.start(10000);
        QCoreApplication::exec();
        reap.stop();
        giveUp.stop();
        if (detections.size() != std::size_t(run + 1)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        // A pass sees it gone before the next start, plus a phase of its own.
        QTimer::singleShot(kTimer3Ms * 2 + 37 * run % kTimer3Ms, &app, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    for (pid_t pid : crowd)
        ::kill(pid, SIGKILL);
    for (pid_t pid : crowd)
        ::waitpid(pid, nullptr, 0);

    std::printf("processes %d\n", processes);
    std::printf("pass_ms_median %.3f\n", passMedian);
    std::printf("idle_cpu_percent %.3f\n", idleCpu);
    std::printf("detect_ms %.1f (%zu of %d detected)\n", median(detections), detections.size(), kDetections);
    return 0;
}
