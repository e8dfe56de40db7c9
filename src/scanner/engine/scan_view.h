#pragma once
// What the scan loop shows while it runs. The main window implements it,
// norvane-scan prints progress through it, and tests record it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class ScannedFile;
}

namespace engine {

// The rows of the scan page that count threats.
enum class ScanArea { SystemMemory, SystemFiles, SystemRegistry, CustomScan };

// What the threat handler did to a threat file when the scan found it.
enum class ThreatOutcome { Left, Deleted, Quarantined, DeleteFailed, QuarantineFailed };

// One row of the result list: the file name, the hashing path and what was
// done to the file.
struct ResultRow {
    std::string fileName;
    std::string path;
    ThreatOutcome outcome = ThreatOutcome::Left;
    // A running program whose file was deleted: its image, opened through
    // its process when it was found, before the process was ended.
    std::shared_ptr<const platform::ScannedFile> image = {};
};

class ScanView {
public:
    virtual ~ScanView() = default;
    // A live label of the scan page by its control name ("Label1", "Label9",
    // "Label10", "Label11").
    virtual void setLabel(std::string_view control, std::string_view text) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgress(int value) = 0;
    virtual void addResultRow(const ResultRow& row) = 0;
    // The area's threat count; a count above 0 moves its marker to the high end.
    virtual void setAreaThreats(ScanArea area, int count) = 0;
    // A file the loop checks was read: its hashing path (a Windows path) and
    // the bytes its digest covers, -1 when it could not be read. Only a
    // terminal shows it (what was read, how fast); the windows do not.
    virtual void fileRead(std::string_view /*hashingPath*/, std::int64_t /*length*/) {}
    // Lets pending window events run (Pause, Cancel, timers).
    virtual void pump() = 0;
    // A message box with the information icon; returns once it is closed.
    virtual void showMessage(std::string_view title, std::string_view text) = 0;
};

}  // namespace engine
