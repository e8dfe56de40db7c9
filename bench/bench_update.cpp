// A database update of lists as large as the vendor's: a clean and a threat
// list of a million digests each, and a local server publishing ten pieces
// of 10,000 digests for each list.
//
// Prints:
//   apply_seconds A  (from "Check update Now" to both lists updated in
//                     memory and written back enciphered; target A < 3.0)
//   apply_cpu_seconds C (processor time of all threads meanwhile: on a busy
//                     machine, what A would be near on two free cores is
//                     about C, less what the two lists' threads overlap)
//   lookups_ok 1     (every new digest then gets its verdict, and an old
//                     one still does)
//   files_ok 1       (the files decipher to the lists in memory)
//   apply_peak_rss_mb M (the process's peak resident size during that
//                     update, the two lists in memory included)
//
// Then a hostile server of a billion pieces of 40,000 digests (1.4 MB)
// each, against small
// lists: the check stops at the limits of one check.
//   limit_seconds S  (from "Check update Now" to the check's end)
//   limit_pieces P   (the pieces applied: 256 MB of list text)
//   limit_peak_rss_mb M (the peak resident size during that check)

#include "million_lists.h"
#include "peak_rss.h"
#include "platform/files.h"
#include "scanner/datafiles/chunked_cipher.h"
#include "scanner/datafiles/list_loader.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/datafiles/list_text.h"
#include "scanner/update/database_update.h"
#include "scanner/update/server_list.h"
#include "support/printing_database_view.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"
#include "support/vendor_server.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPieces = 10;
constexpr std::size_t kPieceDigests = 10'000;

std::string pieceText(std::mt19937_64& random, std::vector<std::string>& digests)
{
    std::string text;
    char line[40];
    for (std::size_t i = 0; i < kPieceDigests; ++i) {
        std::snprintf(line, sizeof line, "%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        digests.emplace_back(line);
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string enciphered(std::string plain)
{
    auto key = platform::TripleDes112Key::derive(platform::md5(datafiles::listPassword()));
    if (!key || !datafiles::encipherChunks(plain, *key, {}))
        std::abort();
    return plain;
}

// A server listing a billion clean pieces of 40,000 digests each.
bool hostileServer(std::mt19937_64& random)
{
    const testing_support::TempFolder temp;
    const testing_support::DriveC drive(temp.path());
    const testing_support::TempRegistry registry;
    testing_support::VendorServer server;
    std::vector<std::string> digests;
    std::string piece;
    while (piece.size() < (std::size_t{1} << 20))
        piece += pieceText(random, digests);
    const std::string published = enciphered(piece);
    server.publishFrom([&published](const std::string& path) -> std::optional<testing_support::PublishedFile> {
        if (path == "/updates3.txt")
            return testing_support::PublishedFile{"1000000000|0"};
        return testing_support::PublishedFile{published};
    });
    temp.write("data.sig", enciphered(digests.front() + "\r\n"));
    temp.write("data2.sig", enciphered(digests.back() + "\r\n"));
    engine::SignatureLists lists;
    if (auto failure = datafiles::loadLists("C:", lists)) {
        std::fprintf(stderr, "%s\n", failure->describe().c_str());
        return false;
    }
    testing_support::PrintingDatabaseView view;
    bool noticed = false;
    update::UpdateTarget target{"C:", server.host(), lists, nullptr, noticed};
    bench::resetPeakRss();
    const auto start = std::chrono::steady_clock::now();
    update::checkForUpdates(view, target);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peakMb = bench::peakRssMb();
    std::ifstream savedFile(temp.path() / "liveupdate3.txt", std::ios::binary);
    const update::PieceNumbers saved =
        update::parseSavedList(std::string(std::istreambuf_iterator<char>(savedFile), {}));
    std::printf("limit_seconds %.3f\n", seconds);
    std::printf("limit_pieces %ld\n", saved.clean);
    std::printf("limit_peak_rss_mb %.0f\n", peakMb);
    return saved.clean > 0 && saved.clean < 1000;
}

}  // namespace

int main()
{
    const testing_support::TempFolder temp;
    const testing_support::DriveC drive(temp.path());
    const testing_support::TempRegistry registry;
    testing_support::VendorServer server;

    std::mt19937_64 random(20261213);
    if (!bench::writeEnciphered(temp.path() / "data.sig", bench::digestLines(random))
        || !bench::writeEnciphered(temp.path() / "data2.sig", bench::digestLines(random))) {
        std::fprintf(stderr, "the lists could not be written\n");
        return 1;
    }
    std::vector<std::string> newClean;
    std::vector<std::string> newThreat;
    for (int n = 1; n <= kPieces; ++n) {
        server.publish("/update/" + std::to_string(n) + "-datag.zip", {enciphered(pieceText(random, newClean))});
        server.publish("/update/" + std::to_string(n) + "-datav.zip", {enciphered(pieceText(random, newThreat))});
    }
    server.publish("/updates3.txt", {std::to_string(kPieces) + "|" + std::to_string(kPieces)});
    temp.write("liveupdate3.txt", "0|0\r\n");

    engine::SignatureLists lists;
    if (auto failure = datafiles::loadLists("C:", lists)) {
        std::fprintf(stderr, "%s\n", failure->describe().c_str());
        return 1;
    }
    const std::string oldDigest = lists.cleanSigs.text().substr(34 * 1000, 32);

    testing_support::PrintingDatabaseView view;
    bool noticed = false;
    update::UpdateTarget target{"C:", server.host(), lists, nullptr, noticed};
    bench::resetPeakRss();
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    update::checkForUpdates(view, target);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double peakMb = bench::peakRssMb();

    bool lookupsOk = !view.messageShown && engine::sigverdict(lists, oldDigest) == engine::Verdict::Clean;
    for (const std::string& digest : newClean)
        lookupsOk = lookupsOk && engine::sigverdict(lists, digest) == engine::Verdict::Clean;
    for (const std::string& digest : newThreat)
        lookupsOk = lookupsOk && engine::sigverdict(lists, digest) == engine::Verdict::Threat;

    // A file ending on a chunk border deciphers with its padding after the text.
    const auto withoutPadding = [](const std::string& text) {
        return text.substr(0, text.size() - datafiles::returnedPaddingLength(text));
    };
    engine::SignatureLists reloaded;
    bool filesOk = !datafiles::loadLists("C:", reloaded)
        && withoutPadding(reloaded.cleanSigs.text()) == lists.cleanSigs.text()
        && withoutPadding(reloaded.threatSigs.text()) == lists.threatSigs.text();

    std::printf("apply_seconds %.3f\n", seconds);
    std::printf("apply_cpu_seconds %.3f\n", cpuSeconds);
    std::printf("lookups_ok %d\n", lookupsOk ? 1 : 0);
    std::printf("files_ok %d\n", filesOk ? 1 : 0);
    std::printf("apply_peak_rss_mb %.0f\n", peakMb);
    std::fflush(stdout);
    lists = {};
    reloaded = {};
    return lookupsOk && filesOk && hostileServer(random) ? 0 : 1;
}
