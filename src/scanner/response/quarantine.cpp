/*
 * Keeps removed threat files as private copies in the copy folder and tracks them in a text index,
 * one record a line. QuarantineFile reads the index first, picks a free copy name, and checks the
 * new line and the grown index against their size limits. It then copies the open threat, writes
 * the whole index, and only then removes the threat; if the index write fails, the new copy is
 * deleted again. restore and remove reload the index, match the ticked records to it at most once
 * each, and rewrite the index without the handled records. They delete those records' copies only
 * after that rewrite succeeds, and records flagged on load as having an unusable or duplicate copy
 * name never touch a copy.
 */
#include "scanner/response/quarantine.h"

#include "platform/dates.h"
#include "platform/files.h"
#include "platform/own_file.h"
#include "platform/scanned_files.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_set>

namespace response {

namespace {

// Owner read and write only, with no execute bit on any copy.
constexpr std::uint32_t kCopyPermissions = 0600;
// Only the read, write and execute bits come back: a set-user-id bit on a
// file that now belongs to whoever restores it would hand over their rights.
constexpr std::uint32_t kRestoredBits = 0777;

// Any parse error, including overflow, or a trailing character gives nullopt, so "75x" is dropped
// because end stops at 'x'. A valid value keeps only its low nine bits: "4755" gives 0755.
std::optional<std::uint32_t> parsePermissions(std::string_view text)
{
    std::uint32_t bits = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 8);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return bits & kRestoredBits;
}

// The masked value has at most three octal digits with no leading zero, so 0755 gives "755" and
// the eight-byte buffer always fits.
std::string permissionsText(std::uint32_t bits)
{
    char text[8];
    std::snprintf(text, sizeof text, "%o", bits & kRestoredBits);
    return text;
}

// The fields move into the record: an index may hold a hundred thousand.
QuarantineRecord fromFields(TextRecord&& fields)
{
    // Short lines are padded with empty fields so that indexes 0 to 4 exist. An older four-field
    // line gets an empty permissions field, which parses to nullopt, and fields past the fifth are
    // ignored. A missing copy field falls back to the name plus ".qrt", so "a.exe" gives
    // "a.exe.qrt".
    fields.resize(std::max<std::size_t>(fields.size(), 5));
    QuarantineRecord record{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), std::move(fields[3]),
                            parsePermissions(fields[4])};
    if (record.copyName.empty())
        record.copyName = record.name + ".qrt";
    return record;
}

// A name of a file right inside the copy folder: no separator of either
// kind (so no absolute path), no drive, and not the folder or its parent.
bool namesAFileInTheFolder(std::string_view copyName)
{
    using namespace std::string_view_literals;
    // The sv literal keeps the embedded NUL in the set; a plain string literal would end at it,
    // and NUL would not be looked for.
    return !copyName.empty() && copyName != "." && copyName != ".."
        && copyName.find_first_of("/\\:\0"sv) == std::string_view::npos;
}

// Names resolve without regard to case, so two records whose copy names
// differ only in case would share one copy: the first record keeps it.
std::vector<QuarantineRecord> recordsOf(std::vector<TextRecord> lines)
{
    std::vector<QuarantineRecord> records;
    records.reserve(lines.size());
    std::unordered_set<std::string> taken;
    for (TextRecord& fields : lines) {
        QuarantineRecord record = fromFields(std::move(fields));
        // An invalid name short-circuits before insert, so it never claims a lower-cased name. A
        // later name that matches an earlier valid one fails to insert and is refused: "A.qrt"
        // then "a.qrt" refuses the second. Refused records are still kept, so a rewrite loses no
        // line.
        record.copyRefused =
            !namesAFileInTheFolder(record.copyName) || !taken.insert(platform::lowerCase(record.copyName)).second;
        records.push_back(std::move(record));
    }
    return records;
}

// The permissions field is written only when known, so such a record reads back with four fields
// and nullopt.
TextRecord toFields(const QuarantineRecord& record)
{
    TextRecord fields{record.name, record.date, record.path, record.copyName};
    if (record.permissions)
        fields.push_back(permissionsText(*record.permissions));
    return fields;
}

// A copy's name never leaves the copy folder.
std::string copyStem(std::string_view name)
{
    // Separators become underscores, and "", "." and ".." gain a leading underscore: "..\x" gives
    // ".._x" and ".." gives "_..".
    std::string stem(name);
    for (char& c : stem) {
        if (c == '/' || c == '\\')
            c = '_';
    }
    if (stem.empty() || stem == "." || stem == "..")
        stem = "_" + stem;
    return stem;
}

// How many names "a (2).exe", "a (3).exe", ... a restore tries beside a
// file that has its path now.
constexpr int kMaxBesideNames = 1000;

// "C:\x\a (2).exe" for "C:\x\a.exe"; the number goes before the extension.
std::string besideName(std::string_view path, int n)
{
    // With no backslash, npos plus one wraps to zero. A dot counts only after the name's start, so
    // "C:\a.b\c" gives "C:\a.b\c (2)", and ".profile" gives ".profile (2)" because its dot is at
    // nameStart itself.
    const std::size_t nameStart = path.find_last_of('\\') + 1;
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string_view::npos && dot > nameStart;
    const std::size_t cut = hasExtension ? dot : path.size();
    return std::string(path.substr(0, cut)) + " (" + std::to_string(n) + ")" + std::string(path.substr(cut));
}

// The ticked records matched to records of the current index, each at most once.
std::vector<bool> matchTicked(const std::vector<QuarantineRecord>& current, const std::vector<QuarantineRecord>& ticked)
{
    // Each ticked record claims the first still-unmatched equal record, compared on every field
    // including copyRefused. Two identical ticked records therefore mark two identical index
    // lines, and a ticked record no longer in the index marks nothing.
    std::vector<bool> matched(current.size(), false);
    for (const QuarantineRecord& wanted : ticked) {
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (!matched[i] && current[i] == wanted) {
                matched[i] = true;
                break;
            }
        }
    }
    return matched;
}

}  // namespace

QuarantineStore::QuarantineStore(std::string appFolder) : appFolder_(std::move(appFolder)) {}

std::string QuarantineStore::indexFile() const
{
    return appFolder_ + "\\qrntfiles.sig";
}

std::string QuarantineStore::copyFolder() const
{
    return appFolder_ + "\\qrnt";
}

// The name is joined as given; restore and remove skip records with copyRefused before calling
// this.
std::string QuarantineStore::copyPath(const QuarantineRecord& record) const
{
    return copyFolder() + "\\" + record.copyName;
}

QuarantineIndex QuarantineStore::loadIndex() const
{
    // The read problem is passed along beside the records; load drops it.
    RecordFile file = readRecordFile(indexFile());
    return {recordsOf(std::move(file.records)), std::move(file.problem)};
}

std::vector<QuarantineRecord> QuarantineStore::load() const
{
    return loadIndex().records;
}

// Tries stem.qrt, then stem.2.qrt, stem.3.qrt and so on, and takes the first name that is neither
// a file in the copy folder nor, ignoring case, any given record's copy name. For example, with
// a.qrt on disk and A.2.qrt in the index, stem "a" gets a.3.qrt.
std::string QuarantineStore::freeCopyName(std::string_view name, const std::vector<QuarantineRecord>& records) const
{
    const std::string stem = copyStem(name);
    for (int n = 1;; ++n) {
        std::string candidate = n == 1 ? stem + ".qrt" : stem + "." + std::to_string(n) + ".qrt";
        bool taken = platform::FileExists(copyFolder() + "\\" + candidate);
        for (const QuarantineRecord& record : records)
            taken = taken || platform::equalsIgnoringCase(record.copyName, candidate);
        if (!taken)
            return candidate;
    }
}

bool QuarantineStore::writeIndex(const std::vector<QuarantineRecord>& records) const
{
    std::string text;
    for (const QuarantineRecord& record : records)
        text += recordLine(toFields(record));
    // An index without records holds one empty line.
    if (text.empty())
        text = "\r\n";
    return platform::writeFileReplacing(indexFile(), text) == platform::ReplaceResult::Written;
}

QuarantineResult QuarantineStore::QuarantineFile(std::string_view name, std::string_view path, bool resetAttributes,
                                                 platform::WriteFailure* failure)
{
    // The threat is opened by path here, so the file checked, copied and removed below is this one
    // open file.
    return QuarantineFile(name, platform::ScannedFile(path), path, resetAttributes, failure);
}

QuarantineResult QuarantineStore::QuarantineFile(std::string_view name, const platform::ScannedFile& threat,
                                                 std::string_view path, bool resetAttributes,
                                                 platform::WriteFailure* failure)
{
    // Fills *failure only when the caller gave one; each early return below reports a file and a
    // reason through it.
    auto failed = [failure](std::string target, std::string reason) {
        if (failure)
            *failure = {std::move(target), std::move(reason)};
    };
    // An index that exists but cannot be read, or is refused, must not be
    // replaced by one holding only the new record.
    platform::OwnFileRead index = platform::readOwnFile(indexFile(), kMaxRecordFileBytes);
    // Any status other than Read or Missing stops here, before the folder is made or anything is
    // copied.
    if (index.status != platform::OwnReadStatus::Read && index.status != platform::OwnReadStatus::Missing) {
        failed(indexFile(), index.reason);
        return QuarantineResult::IndexFailed;
    }
    if (!platform::createPrivateFolder(copyFolder())) {
        failed(copyFolder(), platform::lastFileErrorText());
        return QuarantineResult::CopyFailed;
    }

    // The threat is open, reached without a link: what is copied is what is
    // removed, whatever the path names meanwhile.
    if (threat.problem() && threat.problem()->refusal == platform::PathRefusal::ThroughLink) {
        failed(std::string(path), threat.problem()->text());
        return QuarantineResult::PathRefused;
    }
    // The copy name is chosen against the index just read, refused records included, so it cannot
    // clash with any name already in it.
    QuarantineRecord record{std::string(name), platform::todayShortDate(), std::string(path), {}, threat.permissions()};
    record.copyName = freeCopyName(name, recordsOf(parseRecords(index.content)));
    // A record the index could not hold, or could not read back, is refused
    // before anything is copied.
    const std::string line = recordLine(toFields(record));
    // A line break is added first when the old text does not end in one, so the new record never
    // joins the last old line.
    std::string text = std::move(index.content);
    if (!text.empty() && !text.ends_with('\n'))
        text += "\r\n";
    text += line;
    if (line.size() > kMaxRecordLineBytes + 2) {
        failed(indexFile(),
               "the record would be longer than " + platform::byteSizeText(kMaxRecordLineBytes)
                   + ", the most one record may hold");
        return QuarantineResult::IndexFailed;
    }
    // The limit applies to the whole index as it would be written, old lines included.
    if (text.size() > kMaxRecordFileBytes) {
        failed(indexFile(),
               "it would grow past " + platform::byteSizeText(kMaxRecordFileBytes) + ", the most the index may hold");
        return QuarantineResult::IndexFailed;
    }
    const std::string copy = copyPath(record);
    // This check comes after the link refusal, so a threat that could not be opened for another
    // reason reports CopyFailed with its problem text.
    if (!threat.isOpen()) {
        failed(copy, "the threat file cannot be read (" + threat.problem()->text() + ")");
        return QuarantineResult::CopyFailed;
    }
    // Every failure here returns before the index is written, so no record names a copy that was
    // never made.
    switch (threat.copyTo(copy, kCopyPermissions)) {
    case platform::CopyResult::Copied:
        break;
    case platform::CopyResult::SourceUnreadable:
        failed(copy, "the threat file cannot be read (" + platform::lastFileErrorText() + ")");
        return QuarantineResult::CopyFailed;
    case platform::CopyResult::CannotCreate:
    case platform::CopyResult::WriteFailed:
        failed(copy, platform::lastFileErrorText());
        return QuarantineResult::CopyFailed;
    }

    // The index is written only after the copy exists. If that write fails, the new copy is
    // deleted again and the threat is left untouched.
    if (platform::writeFileReplacing(indexFile(), text) != platform::ReplaceResult::Written) {
        failed(indexFile(), platform::lastFileErrorText());
        static_cast<void>(platform::DeleteFileA(copy));
        return QuarantineResult::IndexFailed;
    }

    // Runs after both copy and record are safe, and before the threat is touched.
    if (beforeRemoval)
        beforeRemoval();
    if (resetAttributes)
        threat.setAttributes(platform::FILE_ATTRIBUTE_ARCHIVE);
    // Removed and Gone both count as quarantined. Replaced means the path now holds another file,
    // which is left in place. Failed, and any value not listed, gives ThreatNotRemoved.
    switch (threat.remove()) {
    case platform::RemoveResult::Removed:
    case platform::RemoveResult::Gone:
        return QuarantineResult::Quarantined;
    case platform::RemoveResult::Replaced:
        return QuarantineResult::ThreatReplaced;
    case platform::RemoveResult::Failed:
        break;
    }
    return QuarantineResult::ThreatNotRemoved;
}

platform::Placement QuarantineStore::placeRestored(const QuarantineRecord& record, std::uint32_t permissions,
                                                   const KeepBothQuestion& keepBoth) const
{
    // Only Exists leads to the question, and only the answer true goes on to besideName numbers 2
    // up to kMaxBesideNames, stopping at the first result that is not Exists. With "a.exe" and "a
    // (2).exe" taken, the copy lands at "a (3).exe"; if every name is taken, the last Exists comes
    // back and restore counts it as cancelled.
    const std::string copy = copyPath(record);
    platform::Placement placed = platform::placeFile(copy, record.path, permissions);
    if (placed.result != platform::PlaceResult::Exists || !keepBoth || !keepBoth(record))
        return placed;
    for (int n = 2; n <= kMaxBesideNames && placed.result == platform::PlaceResult::Exists; ++n)
        placed = platform::placeFile(copy, besideName(record.path, n), permissions);
    return placed;
}

StoreActionResult QuarantineStore::restore(const std::vector<QuarantineRecord>& ticked,
                                           const KeepBothQuestion& keepBoth)
{
    // Works on the index as it is now, so ticked records that are no longer in it are ignored.
    std::vector<QuarantineRecord> current = load();
    std::vector<bool> chosen = matchTicked(current, ticked);
    StoreActionResult result;
    std::vector<QuarantineRecord> remaining, restored;
    for (std::size_t i = 0; i < current.size(); ++i) {
        bool back = false;
        if (chosen[i]) {
            const QuarantineRecord& record = current[i];
            // A refused copy name is never joined to the folder; the record stays and counts as
            // failed.
            if (record.copyRefused) {
                ++result.failed;
                result.failures.push_back(
                    {record.path, "its record names no copy inside " + copyFolder() + " (" + record.copyName + ")"});
                remaining.push_back(record);
                continue;
            }
            const std::string copy = copyPath(record);
            // Older records lack permissions, so the copy's own bits are used, masked to the nine
            // permission bits like stored ones. With neither available, the record is handled as
            // an unreadable copy.
            std::optional<std::uint32_t> bits = record.permissions;
            if (!bits)
                bits = platform::filePermissions(copy);
            const platform::Placement placed = bits
                ? placeRestored(record, *bits & kRestoredBits, keepBoth)
                : platform::Placement{platform::PlaceResult::SourceUnreadable, std::nullopt};
            // Only Placed takes a record out of the index. Exists means the user kept the file
            // already there, so the record and its copy both stay.
            back = placed.result == platform::PlaceResult::Placed;
            switch (placed.result) {
            case platform::PlaceResult::Placed:
                ++result.done;
                break;
            case platform::PlaceResult::Exists:
                ++result.cancelled;
                break;
            case platform::PlaceResult::Refused:
                ++result.failed;
                result.failures.push_back({record.path, placed.problem->text()});
                break;
            case platform::PlaceResult::SourceUnreadable:
                ++result.failed;
                result.failures.push_back({record.path, "its quarantined copy " + copy + " cannot be read"});
                break;
            case platform::PlaceResult::CannotCreate:
            case platform::PlaceResult::WriteFailed:
                ++result.failed;
                result.failures.push_back({record.path, platform::lastFileErrorText()});
                break;
            }
        }
        (back ? restored : remaining).push_back(current[i]);
    }
    // When nothing was placed, the index is left as it was.
    if (restored.empty())
        return result;
    // The copies go only once the index no longer names them.
    result.indexWritten = writeIndex(remaining);
    // After a failed write, the files just restored stay at their paths and their copies are kept
    // too, so the index still names existing copies.
    if (!result.indexWritten)
        result.failures.push_back({indexFile(), platform::lastFileErrorText()});
    if (result.indexWritten) {
        for (const QuarantineRecord& record : restored)
            static_cast<void>(platform::DeleteFileA(copyPath(record)));
    }
    return result;
}

StoreActionResult QuarantineStore::remove(const std::vector<QuarantineRecord>& ticked)
{
    // Records are dropped from the index first. A failed write counts every chosen record as
    // failed and deletes no copy.
    std::vector<QuarantineRecord> current = load();
    std::vector<bool> chosen = matchTicked(current, ticked);
    std::vector<QuarantineRecord> remaining, removed;
    for (std::size_t i = 0; i < current.size(); ++i)
        (chosen[i] ? removed : remaining).push_back(current[i]);
    StoreActionResult result;
    if (removed.empty())
        return result;
    result.indexWritten = writeIndex(remaining);
    if (!result.indexWritten) {
        result.failed = removed.size();
        result.failures.push_back({indexFile(), platform::lastFileErrorText()});
        return result;
    }
    for (const QuarantineRecord& record : removed) {
        // A refused record has no copy of its own, so only its line goes, and that counts as done.
        if (record.copyRefused) {
            ++result.done;
            continue;
        }
        const std::string copy = copyPath(record);
        // Resetting to archive clears read-only so the copy can be deleted; a copy that is already
        // gone counts as deleted.
        platform::SetFileAttributesA(copy, platform::FILE_ATTRIBUTE_ARCHIVE);
        bool gone = platform::DeleteFileA(copy) || !platform::FileExists(copy);
        ++(gone ? result.done : result.failed);
        if (!gone)
            result.failures.push_back({copy, "it could not be deleted"});
    }
    return result;
}

}  // namespace response
