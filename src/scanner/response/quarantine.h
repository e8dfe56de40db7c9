#pragma once
// The quarantine store: copies of removed threat files in the folder
// "qrnt" of the application folder, and their index "qrntfiles.sig", one
// record a line: name|date|path|copy|permissions.
//
// - copy: the copy's file name in "qrnt". Each copy gets a name of its own
//   (name.qrt, else name.2.qrt, name.3.qrt, ...), so two threats named
//   alike never share one. An index written before this field existed
//   still loads: its copy is name.qrt. The index is text anyone with the
//   user's rights may edit, so a copy field is used only when it names a
//   file right inside "qrnt" (no folder, no "." or "..", no drive) that no
//   earlier record names too; any other record names no copy: its restore
//   fails and its delete only drops the record.
// - permissions: the threat file's permission bits, in octal; restoring
//   gives them back. The copies themselves can never run: they are stored
//   with mode 0600 in a folder only the user may enter.
// The index is always rewritten whole through a new file and a rename, so a
// crash or a full disk leaves the old index or the new one, never a part.

#include "platform/write_failure.h"
#include "scanner/response/text_records.h"

#include <cstdint>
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
    CopyFailed,        // nothing changed: no copy, no record, the threat stays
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
    std::size_t failed = 0;  // kept in the index, their copies kept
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
    // threat file is removed only once its copy and record are safe. When
    // the copy or the record fails, `failure` (when given) says which file
    // and why.
    QuarantineResult QuarantineFile(std::string_view name, std::string_view path, bool resetAttributes = true,
                                    platform::WriteFailure* failure = nullptr);

    // Puts back each ticked record's file, replacing a file at its path,
    // with the bytes and permission bits it had. A record whose copy cannot
    // be put back stays, and so does its copy.
    StoreActionResult restore(const std::vector<QuarantineRecord>& ticked);
    // Deletes the copies of the ticked records and their records.
    StoreActionResult remove(const std::vector<QuarantineRecord>& ticked);

private:
    std::string freeCopyName(std::string_view name, const std::vector<QuarantineRecord>& records) const;
    [[nodiscard]] bool writeIndex(const std::vector<QuarantineRecord>& records) const;

    std::string appFolder_;
};

}  // namespace response
