#pragma once
// The journal that makes the lists and the saved numbers change together.
//
// An update writes its new list files beside the old ones first; then
// "liveupdate3.journal" records the numbers it is about to save and the
// digest of each new list file; then the list files take their places,
// "liveupdate3.txt" is replaced and the journal removed. A check killed
// anywhere in between leaves either no journal (the old lists, the old
// numbers) or one that says, list by list, whether the new file took its
// place: the next check reconciles the saved numbers from it before it
// reads them, so no piece is appended twice nor counted without being held.

#include "platform/crypto.h"
#include "scanner/update/server_list.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct JournalList {
    std::string fileName;  // "data.sig" or "data2.sig"
    platform::Sha256Digest digest;

    bool operator==(const JournalList&) const = default;
};

struct UpdateJournal {
    PieceNumbers numbers;  // the saved list once every list below is in place
    std::vector<JournalList> lists;

    bool operator==(const UpdateJournal&) const = default;
};

inline constexpr std::string_view kJournalFile = "liveupdate3.journal";

// "14|8", then a line per list: its file name, a space and the digest in
// hex; CR LF after each line.
std::string journalText(const UpdateJournal& journal);
// Nullopt unless the text is exactly what journalText writes for a list
// "data.sig" or "data2.sig".
std::optional<UpdateJournal> parseJournal(std::string_view text);

struct JournalOutcome {
    std::optional<std::string> problem;  // what the user is told
    bool goOn = true;                    // false: the check stops before it reads the numbers
};

// Reconciles the saved list of appFolder with a journal left there, and
// removes the journal.
JournalOutcome reconcileJournal(const std::string& appFolder);

}  // namespace update
