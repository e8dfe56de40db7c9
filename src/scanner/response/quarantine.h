#pragma once
// The quarantine store: copies of removed threat files in the folder
// "qrnt" of the application folder, and their index "qrntfiles.sig", one
// record a line: name|date|path|copy|permissions.
//
// - copy: the copy's file name in "qrnt". Each copy gets a name of its own
//   (name.qrt, else name.2.qrt, name.3.qrt, ...), so two threats named
//   alike never share one. A record without this field, or with it
//   empty, still loads: its copy is name.qrt. The index is text anyone
//   with the user's rights may edit, so a copy field is used only when it
//   names a file right inside "qrnt" (no folder, no "." or "..", no drive)
//   that no earlier record names too; any other record names no copy: its
//   restore fails and its delete only drops the record.
// - permissions: the threat file's permission bits, in octal; restoring
//   gives them back. The copies themselves can never run: they are stored
//   with mode 0600 in a folder only the user may enter.
// The index is always rewritten whole through a new file and a rename, so a
// crash or a full disk leaves the old index or the new one, never a part.

#include "platform/scanned_files.h"
#include "platform/write_failure.h"
#include "scanner/response/text_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace response {

struct QuarantineRecord {
    std::string name;
    std::string date;
    std::string path;
    std::string copyName;
    std::optional<std::uint32_t> permissions;  // absent in older records
    bool copyRefused = false;                  // copyName names no copy of this record

    bool operator==(const QuarantineRecord&) const = default;
};

enum class QuarantineResult {
    Quarantined,       // copied, recorded, and the threat file is gone
    ThreatNotRemoved,  // copied and recorded, but the threat file is still there
    ThreatReplaced,    // copied and recorded, but another file took the threat's place: left alone
    CopyFailed,        // nothing changed: no copy, no record, the threat stays
    PathRefused,       // nothing done: a part of the threat's path is now a link
    IndexFailed,       // the record could not be written: copy taken back, the threat stays
};

// The index as read: its records, and what of it could not be read.
struct QuarantineIndex {
    std::vector<QuarantineRecord> records;
    std::optional<RecordReadProblem> problem;
};

// What a restore or delete of ticked rows did.
struct StoreActionResult {
    std::size_t done = 0;
    std::size_t failed = 0;     // kept in the index, their copies kept
    std::size_t cancelled = 0;  // a file was at the path and the user kept only it
    bool indexWritten = true;
    std::vector<platform::WriteFailure> failures;  // what could not be written, and why
};

class QuarantineStore {
public:
    // appFolder: the application folder as a Windows path.
    explicit QuarantineStore(std::string appFolder);

    std::string indexFile() const;
    std::string copyFolder() const;
    std::string copyPath(const QuarantineRecord& record) const;

    // The records of the index in its order; none when it is missing or
    // refused (see readRecordFile). Lines too long to be records are left
    // out, and the next restore or delete writes the index without them.
    QuarantineIndex loadIndex() const;
    std::vector<QuarantineRecord> load() const;

    // Keeps a copy of the threat file at `path`, records it, and removes the
    // file (after resetting its attributes to "archive" when asked). The
    // threat file is removed only once its copy and record are safe, and only
    // while its path still names the file that was copied. When the copy or
    // the record fails, or the path is refused, `failure` (when given) says
    // which file and why.
    QuarantineResult QuarantineFile(std::string_view name, std::string_view path, bool resetAttributes = true,
                                    platform::WriteFailure* failure = nullptr);
    // The same for a threat file the caller opened earlier; `path` is the
    // path it was opened by.
    QuarantineResult QuarantineFile(std::string_view name, const platform::ScannedFile& threat, std::string_view path,
                                    bool resetAttributes, platform::WriteFailure* failure);

    // Asked when something now has a record's path: true keeps both (the
    // restored file gets a free name beside it), false cancels the restore
    // of that record. Nobody to ask cancels.
    using KeepBothQuestion = std::function<bool(const QuarantineRecord& record)>;

    // Puts back each ticked record's file with the bytes and permission bits
    // it had. Nothing at its path is replaced, no link on the way to it is
    // followed (such a restore is refused), and no folder is made. A record
    // whose copy is not put back stays, and so does its copy.
    StoreActionResult restore(const std::vector<QuarantineRecord>& ticked, const KeepBothQuestion& keepBoth = {});
    // Deletes the copies of the ticked records and their records.
    StoreActionResult remove(const std::vector<QuarantineRecord>& ticked);

    // Runs between the copy and the removal of the threat file (tests move
    // another file into the threat's place here).
    std::function<void()> beforeRemoval;

private:
    // Places a record's copy at its path, or beside it when the user keeps both.
    platform::Placement placeRestored(const QuarantineRecord& record, std::uint32_t permissions,
                                      const KeepBothQuestion& keepBoth) const;
    std::string freeCopyName(std::string_view name, const std::vector<QuarantineRecord>& records) const;
    [[nodiscard]] bool writeIndex(const std::vector<QuarantineRecord>& records) const;

    std::string appFolder_;
};

}  // namespace response
