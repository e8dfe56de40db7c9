// bench_quick_scan: a Quick scan of this machine's processes (every module
// of every process this user may read, offline, against empty lists), timed
// against md5sum of the distinct module files in the same run, both warm.
//
//   modules_listed N, unique_files U, quick_scan_seconds Q,
//   md5sum_unique_seconds M, ratio_quick_vs_md5sum Q/M (target <= 2.0)

#include "platform/files.h"
#include "scanner/engine/process_scan.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <unistd.h>

namespace {

class QuietView : public engine::ScanView {
public:
    void setLabel(std::string_view, std::string_view) override {}
    void setProgressMaximum(int) override {}
    void setProgress(int) override {}
    void addResultRow(const engine::ResultRow&) override {}
    void setAreaThreats(engine::ScanArea, int) override {}
    void pump() override {}
    void showMessage(std::string_view, std::string_view) override {}
};

class Offline : public engine::LookupService {
public:
    bool isconnected() override { return false; }
    std::string requestBatch(std::string_view) override { return {}; }
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// md5sum over the files named, NUL-separated, in a list file.
double md5sumSeconds(const std::string& listFile)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "xargs -0 -a '" + listFile + "' md5sum > /dev/null 2>&1";
    if (std::system(command.c_str()) == -1)
        std::cerr << "md5sum could not run\n";
    return seconds(start);
}

}  // namespace

int main()
{
    engine::SignatureLists lists;
    QuietView view;
    Offline lookup;

    std::vector<std::string> modules;
    engine::ListProcessModules(modules);
    const std::set<std::string> unique(modules.begin(), modules.end());
    char listFile[] = "/tmp/bench_quick_scan-XXXXXX";
    const int fd = ::mkstemp(listFile);
    if (fd < 0)
        return 2;
    ::close(fd);
    {
        std::ofstream out(listFile, std::ios::binary);
        for (const std::string& module : unique) {
            if (auto posix = platform::resolvePath(module))
                out << posix->native() << '\0';
        }
    }
    md5sumSeconds(listFile);  // warms the page cache for both

    engine::ScanLoop loop(lists, view, lookup);
    loop.isOnline = false;
    engine::ProcessScan scan(loop, view);
    const auto start = std::chrono::steady_clock::now();
    scan.startsecuritycheck();
    const double quick = seconds(start);
    const double md5 = md5sumSeconds(listFile);
    std::remove(listFile);

    std::cout << "modules_listed " << scan.List4.size() << "\n"
              << "unique_files " << unique.size() << "\n"
              << "quick_scan_seconds " << quick << "\n"
              << "md5sum_unique_seconds " << md5 << "\n"
              << "ratio_quick_vs_md5sum " << quick / md5 << "\n";
    return 0;
}
