#include "scanner/engine/scan_loop.h"

#include "platform/files.h"
#include "platform/scanned_files.h"
#include "platform/text.h"
#include "scanner/engine/pumped_wait.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace engine {

namespace {

constexpr std::size_t kBatchSize = 5;
constexpr std::size_t kRecordsRead = 5;
constexpr auto kPauseNap = std::chrono::milliseconds(10);

ScanArea areaOf(ScanSource source)
{
    switch (source) {
    case ScanSource::Process:
        return ScanArea::SystemMemory;
    case ScanSource::SystemFolder:
        return ScanArea::SystemFiles;
    case ScanSource::RunEntry:
    case ScanSource::ClassRegistration:
        return ScanArea::SystemRegistry;
    case ScanSource::CustomFolder:
        break;
    }
    return ScanArea::CustomScan;
}

const char* sourceLetter(ScanSource source)
{
    switch (source) {
    case ScanSource::Process:
        return "m";
    case ScanSource::RunEntry:
        return "r";
    case ScanSource::ClassRegistration:
        return "c";
    default:
        return nullptr;
    }
}

// Lets window events run for a short wait.
void pumpFor(ScanView& view, std::chrono::milliseconds wait)
{
    auto until = std::chrono::steady_clock::now() + wait;
    do {
        view.pump();
    } while (std::chrono::steady_clock::now() < until);
}

}  // namespace

// The batch of one run of the loop.
struct ScanLoop::Batch {
    std::string batchText;
    std::size_t batchCount = 0;
    // The digests submitted in this batch, one per item: only an answer
    // record naming one of them counts, and each item at most once.
    std::vector<std::string> digests;
    std::string osName;
    std::string filesScannedCaption;
};

ScanLoop::ScanLoop(const SignatureLists& lists, ScanView& view, LookupService& lookup)
    : lists_(lists), view_(view), lookup_(lookup)
{
}

void ScanLoop::resetForMode()
{
    counters = ScanCounters{};
    view3.clear();
    List7.clear();
    List3.clear();
    cancelRequested = false;
    paused = false;
    showZeroCounts();
}

void ScanLoop::showZeroCounts()
{
    const std::string filesScannedCaption = languageText ? languageText("023") : std::string{};
    view_.setLabel("Label11", filesScannedCaption + " 0");
    view_.setLabel("Label10", "Threats Found : 0");
    view_.setLabel("Label9", "Unknown Files: 0");
}

void ScanLoop::testConnection(bool scheduledRun)
{
    isOnline = whilePumping(view_, [this] { return lookup_.isconnected(); });
    if (!isOnline && !scheduledRun)
        view_.showMessage("No internet connection",
                          "To get best scan results you need to be connected to internet so we could communicate "
                          "with our server");
}

void ScanLoop::scanlist(const SourceRun& run, const std::vector<std::string>& entries)
{
    if (running_)
        return;  // a scan asked for from inside a running one
    running_ = true;

    Text5.clear();
    List5.clear();
    List3.clear();
    Batch batch;
    batch.osName = GetOSName();
    if (languageText)
        batch.filesScannedCaption = languageText("023");
    // The custom folder scan counts its entries from 1, the others from 0.
    const int base = run.source == ScanSource::CustomFolder ? 1 : 0;
    view_.setProgressMaximum(static_cast<int>(entries.size()) - 1 + base);

    // The custom folder scan takes its entries trimmed.
    auto entryAt = [&](std::size_t i) {
        return run.source == ScanSource::CustomFolder ? std::string(platform::trimSpaces(entries[i])) : entries[i];
    };
    std::vector<std::string> hashingPaths;
    hashingPaths.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string elsewhere = run.readPath ? run.readPath(i) : std::string{};
        hashingPaths.push_back(elsewhere.empty() ? hashingPathOf(entryAt(i)) : std::move(elsewhere));
    }
    DigestPrefetch digests(std::move(hashingPaths), paused);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        view_.setProgress(static_cast<int>(i) + base);
        view_.pump();
        if (cancelRequested)
            break;
        while (paused && !cancelRequested) {
            view_.pump();
            std::this_thread::sleep_for(kPauseNap);
        }
        checkfile(run, entryAt(i), i, i + 1 == entries.size(), batch, digests);
    }

    pumpFor(view_, std::chrono::milliseconds(2));
    // A cancelled run still sends the items it gathered; an empty batch
    // would only invite an answer about files nobody submitted.
    if (batch.batchCount > 0)
        sendbatch(run, batch);
    running_ = false;
}

void ScanLoop::checkfile(const SourceRun& run, const std::string& entry, std::size_t index, bool last, Batch& batch,
                         DigestPrefetch& digests)
{
    // A large file takes a while: the window goes on answering, and a
    // Cancel meanwhile gives the entry up.
    while (!digests.waitFor(index, kPumpInterval)) {
        view_.pump();
        if (cancelRequested)
            return;
    }
    const std::string fileName = fileNameOf(entry);
    const std::string hashingPath = hashingPathOf(entry);
    HashedFile hashed = digests.take(index);
    std::string& digest = hashed.digest;
    view_.fileRead(hashingPath, hashed.length);
    view_.setLabel("Label1", "Now Checking " + fileName);

    // The count includes the file being checked, in every source: a count
    // that trails by one ends a scan showing one file fewer than it checked.
    ++counters.filesScanned;
    view_.setLabel("Label11", batch.filesScannedCaption + " " + std::to_string(counters.filesScanned));

    if (digest.empty() && unreadable)
        unreadable(hashingPath);
    digest = platform::lowerCase(digest);
    if (isownfile(hashingPath))
        return;

    switch (sigverdict(lists_, digest)) {
    case Verdict::Skip:
    case Verdict::Clean:
    case Verdict::Safe:
        return;
    case Verdict::Threat:
        threatFound(run, digest, fileName, hashingPath, index);
        return;
    case Verdict::Unknown:
        break;
    }

    // Submitted earlier in this run of the program: nothing more to learn.
    // Tested before the version read, which it makes unnecessary.
    if (List1.containsSubstring(platform::lowerCase(entry)))
        return;

    const std::string readPath = run.readPath ? run.readPath(index) : std::string{};
    LookupItem item;
    item.fileName = fileName;
    if (run.source == ScanSource::ClassRegistration) {
        item.company = "unknown company";
        item.product = "unknown product";
    } else if (isOnline) {
        // Offline the item is never sent: its version fields would be read
        // for nothing.
        const std::string versionPath = !readPath.empty() ? readPath
            : run.source == ScanSource::Process           ? normalisedPathOf(entry)
                                                          : entry;
        VersionFields fields = versionfields(record_, versionPath);
        item.company = std::move(fields.company);
        item.product = std::move(fields.product);
        item.version = std::move(fields.version);
    }
    // The length the digest covers; the entry's own when it was hashed
    // under another form of its path.
    const std::int64_t length = entry == hashingPath || !readPath.empty() ? hashed.length : platform::FileLength(entry);
    item.fileLength = std::to_string(std::max<std::int64_t>(length, 0));
    item.path = lookupCharacters(hashingPath);
    item.digest = digest;
    item.osName = batch.osName;
    if (const char* letter = sourceLetter(run.source)) {
        item.hasSource = true;
        item.sourceDetail = run.sourceDetail ? run.sourceDetail(index) : std::string{};
        item.sourceLetter = letter;
    }
    std::string text = lookupitem(item);
    batch.batchText += text;
    batch.batchText += '|';
    List1.add(std::move(text));
    ++batch.batchCount;
    batch.digests.push_back(digest);

    if (!isOnline)
        Text5 += digest + "|" + fileName + "|6:";
    if (batch.batchCount >= kBatchSize || last)
        sendbatch(run, batch);
}

void ScanLoop::threatFound(const SourceRun& run, const std::string& digest, const std::string& fileName,
                           const std::string& hashingPath, std::size_t index)
{
    ResultRow row{fileName, hashingPath};
    // A running program whose file was deleted can only be read through its
    // process: its image is opened now, before the threat handler ends the
    // process, and stays open for the results page.
    if (run.readPath) {
        if (const std::string image = run.readPath(index); !image.empty())
            row.image = std::make_shared<const platform::ScannedFile>(platform::ScannedFile::processImage(image));
    }
    row.outcome = virus ? virus(hashingPath, row.image.get()) : ThreatOutcome::Left;
    List7.push_back(digest);
    List3.push_back(digest + "|" + fileNameOf(hashingPath) + "|1");
    view_.addResultRow(row);
    view3.push_back(std::move(row));

    threatCounter(run.source) = static_cast<int>(List3.size());
    showThreats(run.source);
    if (run.onThreat)
        run.onThreat(index);
}

void ScanLoop::showThreats(ScanSource source)
{
    view_.setLabel("Label10", "Threats Found : " + std::to_string(threatCounter(source)));
    const ScanArea area = areaOf(source);
    const int shown =
        area == ScanArea::SystemRegistry ? counters.runThreats + counters.classThreats : threatCounter(source);
    view_.setAreaThreats(area, shown);
}

void ScanLoop::sendbatch(const SourceRun& run, Batch& batch)
{
    if (isOnline)
        Text5 = whilePumping(view_, [&] { return lookup_.requestBatch(batch.batchText); });
    readanswer(run, batch.digests);
    batch.batchText.clear();
    batch.batchCount = 0;
    batch.digests.clear();
    Text5.clear();
}

void ScanLoop::readanswer(const SourceRun& run, std::vector<std::string> submitted)
{
    std::string_view answer = Text5;
    for (std::size_t position = 0; position < kRecordsRead && !answer.empty(); ++position) {
        const std::size_t end = answer.find(':');
        const std::string_view record = answer.substr(0, end);
        answer = end == std::string_view::npos ? std::string_view{} : answer.substr(end + 1);

        const std::string_view firstField = platform::trimSpaces(record.substr(0, record.find('|')));
        if (firstField.empty() || record.back() != '6')
            continue;
        const auto item = std::find_if(submitted.begin(), submitted.end(), [&](const std::string& digest) {
            return platform::equalsIgnoringCase(digest, firstField);
        });
        if (item == submitted.end())
            continue;
        submitted.erase(item);
        List5.emplace_back(record);
        unknownCounter(run.source) = static_cast<int>(List5.size());
        view_.setLabel("Label9", "Unknown Files: " + std::to_string(List5.size()));
    }
}

int& ScanLoop::threatCounter(ScanSource source)
{
    switch (source) {
    case ScanSource::Process:
        return counters.memThreats;
    case ScanSource::RunEntry:
        return counters.runThreats;
    case ScanSource::ClassRegistration:
        return counters.classThreats;
    default:
        return counters.folderThreats;
    }
}

int& ScanLoop::unknownCounter(ScanSource source)
{
    switch (source) {
    case ScanSource::Process:
        return counters.memUnknown;
    case ScanSource::RunEntry:
        return counters.runUnknown;
    case ScanSource::ClassRegistration:
        return counters.classUnknown;
    default:
        return counters.folderUnknown;
    }
}

}  // namespace engine
