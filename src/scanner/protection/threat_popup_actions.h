#pragma once
// The logic of the threat pop-up: what its load step shows and does under
// the threat policy and the update-notice flag, and the actions of its
// links on the threat's record.

#include "scanner/engine/signature_lists.h"

#include <optional>
#include <string>

namespace response {
class QuarantineStore;
}

namespace protection {

// A threat as the pop-up shows it: the record of its Text1.
struct ThreatRecord {
    std::string name;    // the file's name
    std::string digest;  // lower-case MD5 text
    std::string path;    // its full (Windows) path
};

// What the pop-up does once loaded.
enum class PopupAct {
    Offer,       // it offers Delete, Quarantine, Leave and Read More
    SayRemoved,  // it says the threat was removed and offers Read More and Mark as safe
    Delete,      // says so, then deletes the file at once and closes unseen
    Quarantine,  // says so, then quarantines the file at once and closes unseen
};

// Steps 3 to 7 of the load step: once a database update was applied in
// this run the policy is not read and the pop-up offers its links.
PopupAct popupAct(bool updateNoticed);

// The window's Text1: name|digest|path.
std::string popupRecordText(const ThreatRecord& record);

// The actions of the links. Each gives nullopt when it did what it says,
// else a message for the user (the file is then where it was).
class ThreatPopupActions {
public:
    ThreatPopupActions(engine::SignatureLists& lists, std::string appFolder);

    // "Delete this file": the file at the record's path, as it is (its
    // attributes are not reset, so a read-only file stays).
    std::optional<std::string> FreeLink2_Click(const ThreatRecord& record) const;
    // "Quarantine this file": copy, record, then removal of the file.
    std::optional<std::string> FreeLink3_Click(const ThreatRecord& record) const;
    // The quarantine policy's own action as the pop-up loads: a file
    // already gone (the drive guard deletes its threats before it announces
    // them) leaves nothing to quarantine and nothing to warn of.
    std::optional<std::string> quarantineByPolicy(const ThreatRecord& record) const;
    // "Mark this file as safe": the digest as a line of "safe.sig", and the
    // safe list read again.
    std::optional<std::string> FreeLink5_Click(const ThreatRecord& record) const;
    // "Read More about this file": the address of the file's details page.
    static std::string FreeLink1_Address(const ThreatRecord& record);

private:
    engine::SignatureLists& lists_;
    std::string appFolder_;
};

}  // namespace protection
