#pragma once
// The removable-drive guard: when a device change is announced while
// protection is on, the first USB drive with removable media that was not
// there at start has its root cleaned of what removable-drive worms plant
// (their folders and launchers, hidden and system marks on the user's
// files, listed programs and those "autorun.inf" names), and every file it
// removes as a threat is counted, written to the history and announced.
//
// The guard acts on what it judged: each file is opened once, without
// following a link (a link is never a file of the stick), digested through
// that opening and removed only while its name still names that file.
// What goes only because of its name or extension, not because its digest
// is listed, is quarantined, so the user can restore it; a worm's folder
// goes only when it holds nothing but programs, and is otherwise left and
// reported.
//
// Drives are found through the drive table's letters; what device is
// behind a letter is asked of the query given (the platform's by default).
// A drive found to be a USB stick is marked removable in the drive table,
// so its folders are never listed from a cache.

#include "platform/devices.h"
#include "platform/scanned_files.h"
#include "platform/write_failure.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace startup {
struct ScannerState;
}

namespace protection {

// Where the guard announces a drive threat: the threat pop-up, opened with
// the file's name, lower-case digest and path, without "Mark this file as
// safe". A pop-up still open is closed first.
class DriveThreatView {
public:
    virtual ~DriveThreatView() = default;
    virtual void showThreatPopup(const std::string& name, const std::string& digest, const std::string& path) = 0;
    // Told, once for a threat, what could not be done or written while
    // handling it (the deletion, the quarantine, the counter, the history),
    // and of what the guard left on the drive and why: a message.
    virtual void tellFailures(std::string_view text) = 0;
};

using DeviceQuery = std::function<platform::DeviceInfo(std::string_view root)>;

class DriveGuard {
public:
    DriveGuard(const startup::ScannerState& state, DriveThreatView& view, DeviceQuery query = platform::GetDeviceInfo);

    // The device-change handler (its parameters are not examined). It does
    // nothing until the drives present at the start have been recorded, so
    // that none of them is taken for a new one.
    void deviceChanged();

    // Records the letters of the USB drives with removable media present
    // now; those are never cleaned.
    void ListUsbDrives();
    // Makes the first such drive not recorded at start the current drive.
    void FindNewUsbDrive();

    // The root cleaning and the autorun check, for a drive letter.
    void CleanRemovableRoot(char drive);
    void checkAutorun(char drive);

    const std::string& knownDrives() const { return knownDrives_; }
    // The drive being handled; empty when none (the busy mark).
    const std::string& currentDrive() const { return currentDrive_; }

    // Runs after a file was judged and before it is removed or quarantined
    // (tests put another file in its place here).
    std::function<void()> beforeRemoval;

private:
    // The letters of the drives that qualify, in drive-string order; each
    // is marked removable in the drive table.
    std::string usbDrives() const;
    // Counts, records and removes a threat file (deleted when listed,
    // else quarantined), then announces it.
    void handleDriveThreat(const platform::ScannedFile& file, const std::string& path, const std::string& digest,
                           bool listed);
    // A file that goes because of its name alone ("desktop.ini", a worm's
    // program): deleted when listed, else quarantined; not announced.
    void removeNamedFile(const std::string& path);
    // A worm's folder: deleted when it holds only programs, else left and reported.
    void removeWormFolder(const std::string& path, bool isLink);
    // Removes a judged file: deletes it or quarantines it. The history's
    // note when that did not happen as meant (empty when it did), and what
    // could not be written.
    std::string removeJudged(const platform::ScannedFile& file, const std::string& path, bool listed,
                             std::vector<platform::WriteFailure>& failures);
    bool isListedThreat(const std::string& digest) const;

    const startup::ScannerState& state_;
    DriveThreatView& view_;
    DeviceQuery query_;
    std::string knownDrives_;
    bool drivesRecorded_ = false;
    std::string currentDrive_;
};

}  // namespace protection
