#pragma once
// The loop every scan source ends in: hash each entry, ask the local lists,
// record threats, and batch the unknown files for the online lookup.

#include "scanner/engine/digest_prefetch.h"
#include "scanner/engine/file_identity.h"
#include "scanner/engine/lookup.h"
#include "scanner/engine/scan_view.h"
#include "scanner/engine/signature_lists.h"
#include "scanner/engine/submitted_items.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class ScanSource { Process, SystemFolder, RunEntry, ClassRegistration, CustomFolder };

// How one source runs through the loop.
struct SourceRun {
    ScanSource source = ScanSource::CustomFolder;
    // Position 9 of a lookup item for the process, Run-entry and
    // class-registration scans (processor use, registry location).
    std::function<std::string(std::size_t index)> sourceDetail;
    // What the source adds for a threat at an entry (the class scan removes
    // the registration).
    std::function<void(std::size_t index)> onThreat;
    // Where an entry's bytes are read when not at its own path (a running
    // program whose file was deleted is read through its process); empty:
    // at the entry's path.
    std::function<std::string(std::size_t index)> readPath;
};

struct ScanCounters {
    int filesScanned = 0;
    int memThreats = 0, memUnknown = 0;
    int folderThreats = 0, folderUnknown = 0;
    int runThreats = 0, runUnknown = 0;
    int classThreats = 0, classUnknown = 0;
};

// The scan state of the main window and the loop over it.
class ScanLoop {
public:
    ScanLoop(const SignatureLists& lists, ScanView& view, LookupService& lookup);

    // Runs the loop over the entries a source has listed.
    void scanlist(const SourceRun& run, const std::vector<std::string>& entries);

    // Called with the hashing path of every threat, within the scan; says
    // what became of the file, which its result row shows. image: for a
    // running program whose file was deleted, its image opened through the
    // process (else null).
    std::function<ThreatOutcome(const std::string& hashingPath, const platform::ScannedFile* image)> virus;
    // Called with the hashing path of every entry that cannot be read. The
    // entry still counts as scanned, as the windows show it.
    std::function<void(const std::string& hashingPath)> unreadable;
    // The language text of a key of section "001" (the files-scanned label).
    std::function<std::string(std::string_view key)> languageText;

    ScanCounters counters;
    bool cancelRequested = false;
    // Read by the hashing threads too: they stop reading while it is set.
    std::atomic<bool> paused = false;
    bool isOnline = true;

    // The hidden lists of the main window.
    SubmittedItems List1;            // every item submitted in this run
    std::string Text5;               // the answer of the current batch
    std::vector<std::string> List5;  // answer records naming unknown files
    std::vector<std::string> List3;  // threat records of the running source
    std::vector<std::string> List7;  // digest of each result row
    std::vector<ResultRow> view3;    // the result list

    // A scan mode starts: counters, result list and its digests cleared,
    // and the scan page's counts back at 0.
    void resetForMode();
    // The scan page's counts (files scanned, threats found, unknown files)
    // at 0: they change only when something is counted, and would show
    // the last scan's until then.
    void showZeroCounts();
    // The connectivity test made once at the start of every scan mode; sets
    // isOnline. Offline, the user is told so, unless the scheduler started
    // the scan: the scan then goes on offline.
    void testConnection(bool scheduledRun);

private:
    struct Batch;
    void checkfile(const SourceRun& run, const std::string& entry, std::size_t index, bool last, Batch& batch,
                   DigestPrefetch& digests);
    void sendbatch(const SourceRun& run, Batch& batch);
    void readanswer(const SourceRun& run, std::vector<std::string> submitted);
    void threatFound(const SourceRun& run, const std::string& digest, const std::string& fileName,
                     const std::string& hashingPath, std::size_t index);
    int& threatCounter(ScanSource source);
    int& unknownCounter(ScanSource source);
    void showThreats(ScanSource source);

    const SignatureLists& lists_;
    bool running_ = false;
    ScanView& view_;
    LookupService& lookup_;
    FileVersionInfo record_;
};

}  // namespace engine
