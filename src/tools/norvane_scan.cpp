// norvane-scan: the custom folder scan of the scanner, from a terminal.
//
//   norvane-scan [--offline] [--json] [--quiet] [--no-cache] [--data-dir DIR] [--] PATH...
//
// The lists come from the index cache the scanner's window uses when it
// holds an entry built from the very bytes of each list file; an entry
// missing or unfit is written after the scan, so that writing it never
// delays a verdict.
//
// Exit status: 0 nothing found, 1 threats found, 2 an error (a file or
// folder that could not be read among them, unless threats were found).

#include "platform/files.h"
#include "platform/text.h"
#include "platform/vendor_host.h"
#include "scanner/datafiles/list_cache.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/engine/folder_scans.h"
#include "scanner/engine/vendor_lookup.h"
#include "tools/console_view.h"
#include "tools/guarded_main.h"
#include "tools/output_text.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kClean = 0;
constexpr int kThreatsFound = 1;
constexpr int kError = 2;

const char kUsage[] = "usage: norvane-scan [options] PATH...\n"
                      "Scans the program files in each folder (and the folders below it) or file.\n"
                      "PATH is a POSIX path or a Windows path (C:\\...).\n"
                      "\n"
                      "  --offline        do not ask the vendor's lookup service about unknown files\n"
                      "  --json           one JSON object a line: each threat, then the summary\n"
                      "  --data-dir DIR   read the signature lists from DIR, not the program's folder\n"
                      "  --no-cache       decipher the lists anew; neither read nor write the list cache\n"
                      "  --quiet          no progress line on a terminal\n"
                      "  --help           show this text\n"
                      "  --               what follows is a PATH, even when it starts with \"-\"\n"
                      "\n"
                      "On a terminal, standard error shows one progress line while the scan runs:\n"
                      "files checked, threats found, megabytes read a second and the folder being\n"
                      "read (not with --json or --quiet).\n"
                      "Files and folders that cannot be read are named on standard error.\n"
                      "Exit status: 0 nothing found, 1 threats found, 2 an error (a file or folder\n"
                      "that could not be read among them, unless threats were found).\n";

struct Options {
    bool offline = false;
    bool json = false;
    bool quiet = false;
    bool noCache = false;
    std::string dataDir;
    std::vector<std::string> paths;
};

// Nothing to ask: every unknown file stays unknown.
class NoLookup : public engine::LookupService {
public:
    bool isconnected() override { return false; }
    std::string requestBatch(std::string_view) override { return {}; }
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--offline")
            options.offline = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--no-cache")
            options.noCache = true;
        else if (arg == "--data-dir" && i + 1 < argc)
            options.dataDir = argv[++i];
        else if (arg == "--") {
            options.paths.insert(options.paths.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.starts_with("-") && arg != "-")
            return false;
        else
            options.paths.push_back(arg);
    }
    return !options.paths.empty();
}

// The "path" member of a JSON line; a name that is not UTF-8 also carries
// its exact bytes in "path_hex".
std::string jsonPath(const std::string& path)
{
    std::string members = "\"path\": " + tools::jsonString(path);
    if (!platform::isValidUtf8(path))
        members += ", \"path_hex\": \"" + tools::hexBytes(path) + "\"";
    return members;
}

// The path a user of this machine knows a scanned file by.
std::string shownPath(const std::string& windowsPath)
{
    auto posix = platform::resolvePath(windowsPath);
    return posix ? posix->string() : windowsPath;
}

}  // namespace

static int scan(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(kUsage, stdout);
            return kClean;
        }
    }
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kError;
    }

    // Every path must name something before any scan starts.
    struct Target {
        std::string windowsPath;
        bool isFolder;
    };
    std::vector<Target> targets;
    for (const std::string& path : options.paths) {
        std::string windows = platform::isWindowsPath(path) ? path : platform::toWindowsPath(fs::absolute(path));
        const bool isFolder = platform::DirectoryExists(windows);
        if (!isFolder && !platform::FileExists(windows)) {
            std::fprintf(stderr, "norvane-scan: %s: no such file or folder\n", tools::printable(path).c_str());
            return kError;
        }
        targets.push_back({std::move(windows), isFolder});
    }

    const auto start = std::chrono::steady_clock::now();
    const std::string dataFolder = options.dataDir.empty() ? platform::applicationFolder()
                                                           : platform::toWindowsPath(fs::absolute(options.dataDir));
    std::unique_ptr<datafiles::ListCache> cache = options.noCache ? nullptr : datafiles::ListCache::forUser();
    if (cache)
        cache->holdWrites();
    engine::SignatureLists lists;
    if (auto failure = datafiles::loadLists(dataFolder, lists, {}, cache.get())) {
        std::fprintf(stderr, "norvane-scan: cannot load the signature lists: %s\n", failure->describe().c_str());
        return kError;
    }
    // The scan goes on without the files marked safe: they count as threats again.
    if (lists.safeRefused)
        std::fprintf(stderr, "norvane-scan: %s\n", lists.safeRefused->text().c_str());

    NoLookup noLookup;
    std::optional<engine::VendorLookup> vendor;
    if (!options.offline)
        vendor.emplace(platform::vendorHost(), engine::machineId());
    engine::LookupService& lookup = vendor ? static_cast<engine::LookupService&>(*vendor) : noLookup;

    const bool showProgress = ::isatty(STDERR_FILENO) == 1 && !options.json && !options.quiet;
    tools::ConsoleView view(showProgress, !options.offline);
    engine::ScanLoop loop(lists, view, lookup);
    engine::FolderScans scans(loop, view);
    int threats = 0;
    view.onThreat = [&](const engine::ResultRow& row) {
        ++threats;
        const std::string& digest = loop.List7.back();
        if (options.json)
            std::printf("{%s, \"digest\": %s}\n", jsonPath(shownPath(row.path)).c_str(),
                        tools::jsonString(digest).c_str());
        else
            std::printf("%s: %s\n", tools::printable(shownPath(row.path)).c_str(), digest.c_str());
        std::fflush(stdout);
    };
    int errors = 0;
    auto cannotRead = [&](const std::string& windowsPath) {
        ++errors;
        const std::string path = shownPath(windowsPath);
        view.finish();
        std::fprintf(stderr, "norvane-scan: %s: cannot be read\n", tools::printable(path).c_str());
        if (options.json) {
            std::printf("{%s, \"error\": \"cannot be read\"}\n", jsonPath(path).c_str());
            std::fflush(stdout);
        }
    };
    loop.unreadable = cannotRead;
    scans.unreadableFolder = cannotRead;

    int unknown = 0;
    for (const Target& target : targets) {
        // Each search and loop counts the unknown files of its own target.
        loop.counters.folderUnknown = 0;
        view.startTarget(target.windowsPath, target.isFolder);
        if (target.isFolder) {
            scans.customscan(target.windowsPath);
        } else {
            loop.testConnection(false);
            engine::SourceRun run;
            run.source = engine::ScanSource::CustomFolder;
            loop.scanlist(run, {engine::entryOf(target.windowsPath)});
        }
        unknown += loop.counters.folderUnknown;
    }
    view.finish();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int scanned = loop.counters.filesScanned;
    if (options.json) {
        std::printf("{\"files_scanned\": %d, \"threats\": %d, \"unknown\": %d, \"errors\": %d, \"seconds\": %.2f}\n",
                    scanned, threats, unknown, errors, seconds);
    } else {
        std::printf("\n----------- SCAN SUMMARY -----------\n"
                    "Files scanned: %d\nThreats: %d\nUnknown files: %d\nErrors: %d\nTime: %.2f s\n",
                    scanned, threats, unknown, errors, seconds);
    }
    std::fflush(stdout);
    // The verdicts are out; the entries of lists deciphered anew are written
    // before the program ends.
    if (cache)
        cache->releaseWrites();

    // A threat is the first thing a caller must hear of.
    if (threats > 0)
        return kThreatsFound;
    return errors > 0 ? kError : kClean;
}

int main(int argc, char** argv)
{
    return tools::runGuarded("norvane-scan", [&] { return scan(argc, argv); });
}
