// Start-up of the scanner program, process start to main window shown, with
// a clean and a threat list of a million digests each, under the offscreen
// display. The program runs from a private application folder (the build's
// data files linked in, the benchmark's lists beside them) with a private
// registry store and cache folder; NORVANE_REPORT_SHOWN makes it say when
// its main window is first painted.
//
// Prints (best of three starts each):
//   window_shown_seconds S       (first start after the lists changed: no cache entry fits)
//   window_shown_seconds_warm W  (the next start)
//   rss_mb M                     (resident memory of the warm start once shown)
//   rss_mb_first M1              (the same for the first start)

#include "million_lists.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 3;
constexpr auto kPatience = std::chrono::seconds(120);

struct Start {
    double seconds = 0;
    double rssMb = 0;
};

double residentMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The entries a first start writes, both in place.
bool cacheWritten(const fs::path& cache)
{
    int entries = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache / "norvane", ec))
        if (entry.path().extension() == ".cache" && entry.path().filename().string()[0] != '.')
            ++entries;
    return entries == 2;
}

// Starts the program, waits for its main window, then (after a first start,
// once the cache is written) ends it.
std::optional<Start> startOnce(const fs::path& folder, bool first)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    auto began = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("NORVANE_APP_DIR", (folder / "app").c_str(), 1);
        ::setenv("NORVANE_REGISTRY", (folder / "registry.sqlite").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("NORVANE_REPORT_SHOWN", "1", 1);
        ::execl(NORVANE_SCANNER_PROGRAM, NORVANE_SCANNER_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::optional<Start> start;
    std::string said;
    char buffer[256];
    ssize_t n;
    while (said.find("main window shown\n") == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(n));
    if (said.find("main window shown\n") != std::string::npos) {
        start = Start{std::chrono::duration<double>(Clock::now() - began).count(), residentMb(pid)};
        while (first && !cacheWritten(folder / "cache") && Clock::now() - began < kPatience)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
        std::fprintf(stderr, "the program ended without showing its window: %s\n", said.c_str());
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    return start;
}

}  // namespace

int main()
{
    const testing_support::TempFolder temp;
    const fs::path& folder = temp.path();
    const fs::path builtApp = fs::path(NORVANE_SCANNER_PROGRAM).parent_path();
    fs::create_directories(folder / "app");
    for (const auto& entry : fs::directory_iterator(builtApp)) {
        std::string name = entry.path().filename().string();
        if (name != "data.sig" && name != "data2.sig" && name != "safe.sig")
            fs::create_symlink(entry.path(), folder / "app" / name);
    }

    int exitCode = 0;
    std::mt19937_64 random(20261213);
    if (!bench::writeEnciphered(folder / "app" / "data.sig", bench::digestLines(random))
        || !bench::writeEnciphered(folder / "app" / "data2.sig", bench::digestLines(random))) {
        std::fprintf(stderr, "cannot encipher the lists\n");
        exitCode = 1;
    }

    Start first{1e9, 0}, warm{1e9, 0};
    for (int run = 0; run < kRuns && exitCode == 0; ++run) {
        std::error_code ec;
        fs::remove_all(folder / "cache", ec);
        auto cold = startOnce(folder, true);
        auto next = startOnce(folder, false);
        if (!cold || !next) {
            exitCode = 1;
            break;
        }
        if (cold->seconds < first.seconds)
            first = *cold;
        if (next->seconds < warm.seconds)
            warm = *next;
    }
    if (exitCode == 0)
        std::printf("window_shown_seconds %.3f\nwindow_shown_seconds_warm %.3f\nrss_mb %.0f\nrss_mb_first %.0f\n",
                    first.seconds, warm.seconds, warm.rssMb, first.rssMb);

    return exitCode;
}
