// Time from enciphered files to usable lists at start-up: a clean and a
// threat list of a million digests each (about 34 MB apiece) deciphered in
// memory and indexed, the two lists in parallel.
//
// Prints (best of three runs):
//   lists_ready_seconds S
//   lists_ready_cpu_seconds C   (both threads; S is about C / 2 on two free cores)
//   rss_mb M                    (the process's peak resident size while the
//                                lists load and stay indexed, in MiB)
//   lists_ready_seconds_warm W  (the same lists answered from the index cache)
//   rss_mb_warm R               (the peak resident size of those warm loads)

#include "million_lists.h"
#include "peak_rss.h"
#include "platform/files.h"
#include "scanner/datafiles/list_cache.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/datafiles/list_store.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

}  // namespace

int main()
{
    const testing_support::TempFolder temp;
    const fs::path& folder = temp.path();

    std::mt19937_64 random(20261212);
    std::string clean = bench::digestLines(random);
    std::string threat = bench::digestLines(random);
    std::string oneThreat = threat.substr(34 * 1234, 32);
    int exitCode = 0;
    if (!bench::writeEnciphered(folder / "data.sig", clean) || !bench::writeEnciphered(folder / "data2.sig", threat)) {
        std::fprintf(stderr, "cannot encipher the lists\n");
        exitCode = 1;
    }
    // The plain texts are not the loader's memory.
    std::string().swap(clean);
    std::string().swap(threat);

    double best = 1e9, bestCpu = 1e9, rss = 0;
    for (int run = 0; run < kRuns && exitCode == 0; ++run) {
        bench::resetPeakRss();
        engine::SignatureLists lists;
        auto start = std::chrono::steady_clock::now();
        std::clock_t cpuStart = std::clock();
        auto failure = datafiles::loadLists(platform::toWindowsPath(folder), lists);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bestCpu = std::min(bestCpu, static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        if (failure || engine::sigverdict(lists, oneThreat) != engine::Verdict::Threat) {
            std::fprintf(stderr, "lists not loaded: %s\n", failure ? failure->describe().c_str() : "wrong verdict");
            exitCode = 1;
        }
        best = std::min(best, seconds);
        rss = std::max(rss, bench::peakRssMb());
    }
    if (exitCode == 0)
        std::printf("lists_ready_seconds %.3f\nlists_ready_cpu_seconds %.3f\nrss_mb %.0f\n", best, bestCpu, rss);

    // A first load with the cache writes its entries; the next ones read them.
    fs::create_directories(folder / "cache");
    datafiles::ListCache cache(platform::toWindowsPath(folder / "cache"));
    double bestWarm = 1e9, rssWarm = 0;
    for (int run = 0; run <= kRuns && exitCode == 0; ++run) {
        bench::resetPeakRss();
        engine::SignatureLists lists;
        auto start = std::chrono::steady_clock::now();
        auto failure = datafiles::loadLists(platform::toWindowsPath(folder), lists, {}, &cache);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cache.wait();
        if (failure || engine::sigverdict(lists, oneThreat) != engine::Verdict::Threat) {
            std::fprintf(stderr, "lists not loaded from the cache\n");
            exitCode = 1;
        }
        if (run > 0) {
            bestWarm = std::min(bestWarm, seconds);
            rssWarm = std::max(rssWarm, bench::peakRssMb());
        }
    }
    if (exitCode == 0)
        std::printf("lists_ready_seconds_warm %.3f\nrss_mb_warm %.0f\n", bestWarm, rssWarm);

    return exitCode;
}
