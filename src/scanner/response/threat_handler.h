#pragma once
// What happens to every threat a scan finds: the processes running its file are ended, the
// detection is counted and written to the history, and the file is deleted,
// quarantined or left as the policy "threatfound" says (1 delete,
// 2 quarantine, anything else leave). Every step runs even when an earlier
// one failed. The history line is written once the policy has acted, so
// that it can say when the file could not be deleted or quarantined.

#include "scanner/engine/scan_view.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {
class ScannedFile;
}

namespace response {

class QuarantineStore;

// Ends the processes running the threat file at the path (a Windows path),
// never others of its name; for a running program whose file was deleted,
// those running its image (platform/scanned_files.h), since the path names
// another file or none. A link at the path names no program: nothing is
// ended for it.
void endProcesses(const std::string& path, const platform::ScannedFile* image);

class ThreatHandler {
public:
    explicit ThreatHandler(QuarantineStore& store) : store_(store) {}

    // The scan loop's call-out, with the hashing path of the threat file;
    // says what became of the file. image: a running program's file that
    // was deleted, opened through its process before the process is ended
    // here; it is what the quarantine keeps.
    engine::ThreatOutcome virus(const std::string& path, const platform::ScannedFile* image = nullptr);

    // Told, once for a threat, what could not be written while handling it
    // (the counter, the quarantine, the history): a message for the user.
    std::function<void(std::string_view text)> tellFailures;

private:
    QuarantineStore& store_;
};

}  // namespace response
