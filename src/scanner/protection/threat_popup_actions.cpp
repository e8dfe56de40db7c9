/*
 * Maps the threat policy to what the pop-up does on load, and carries out the pop-up's links on a
 * ThreatRecord. Delete goes through a ScannedFile opened on the record's path, quarantine through
 * a QuarantineStore rooted at the application folder, and mark-as-safe appends the digest to
 * safe.sig and reloads the shared SignatureLists. Each action gives nullopt on success, or a
 * three-line message built by failed: the localised text for its key, the file's path, and the
 * reason.
 */
#include "scanner/protection/threat_popup_actions.h"

#include "platform/files.h"
#include "platform/scanned_files.h"
#include "platform/write_failure.h"
#include "scanner/engine/vendor_lookup.h"
#include "scanner/response/quarantine.h"
#include "scanner/response/text_records.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"

namespace protection {

namespace {

std::string failed(std::string_view key, const ThreatRecord& record, std::string_view reason)
{
    return shell::windowTextOrEnglish(key) + "\n" + record.path + "\n" + std::string(reason);
}

}  // namespace

// A policy of 1 deletes and 2 quarantines; any other positive number only reports the removal,
// while zero or a negative value offers the links. A stored 3, for example, gives SayRemoved.
PopupAct popupAct(bool updateNoticed)
{
    if (updateNoticed)
        return PopupAct::Offer;
    const long long policy = shell::readSettingNumber(shell::Setting::ThreatFound);
    if (policy == 1)
        return PopupAct::Delete;
    if (policy == 2)
        return PopupAct::Quarantine;
    return policy > 0 ? PopupAct::SayRemoved : PopupAct::Offer;
}

std::string popupRecordText(const ThreatRecord& record)
{
    return record.name + "|" + record.digest + "|" + record.path;
}

ThreatPopupActions::ThreatPopupActions(engine::SignatureLists& lists, std::string appFolder)
    : lists_(lists), appFolder_(std::move(appFolder))
{
}

std::optional<std::string> ThreatPopupActions::FreeLink2_Click(const ThreatRecord& record) const
{
    // Only the file the path names is removed, never what a link there
    // points to.
    const platform::ScannedFile threat(record.path);
    if (!threat.isOpen()) {
        const platform::PathProblem& problem = *threat.problem();
        // A path refused as missing counts as done only when the file is really absent; any other
        // refusal shows that refusal's own text.
        if (problem.refusal == platform::PathRefusal::Missing && !platform::FileExists(record.path))
            return std::nullopt;  // gone already
        return failed("300", record, problem.text() + ".");
    }
    switch (threat.remove()) {
    case platform::RemoveResult::Removed:
    case platform::RemoveResult::Gone:
        return std::nullopt;
    case platform::RemoveResult::Replaced:
        return failed("300", record, "Another file took its place and was left alone.");
    case platform::RemoveResult::Failed:
        break;
    }
    // Failed leaves the switch to reach this message, which it shares with no other result.
    return failed("300", record, "It is read-only, or this user may not remove it.");
}

std::optional<std::string> ThreatPopupActions::FreeLink3_Click(const ThreatRecord& record) const
{
    response::QuarantineStore store(appFolder_);
    platform::WriteFailure failure;
    // CopyFailed, PathRefused and IndexFailed leave their reason in failure, and its text becomes
    // the message.
    switch (store.QuarantineFile(record.name, record.path, false, &failure)) {
    case response::QuarantineResult::Quarantined:
        return std::nullopt;
    case response::QuarantineResult::ThreatNotRemoved:
        return failed("301", record, "A copy is in the quarantine, but the file could not be removed.");
    case response::QuarantineResult::ThreatReplaced:
        return failed("301", record, "A copy is in the quarantine; another file took its place and was left alone.");
    case response::QuarantineResult::CopyFailed:
    case response::QuarantineResult::PathRefused:
    case response::QuarantineResult::IndexFailed:
        break;
    }
    return failed("301", record, failure.text());
}

std::optional<std::string> ThreatPopupActions::quarantineByPolicy(const ThreatRecord& record) const
{
    if (!platform::FileExists(record.path))
        return std::nullopt;
    return FreeLink3_Click(record);
}

std::optional<std::string> ThreatPopupActions::FreeLink5_Click(const ThreatRecord& record) const
{
    const std::string safeList = appFolder_ + "\\safe.sig";
    // The digest is appended before the reload, so the reload reads the new line; a failed append
    // returns before any reload.
    if (!platform::appendToFile(safeList, response::recordLine({record.digest})))
        return failed("302", record, platform::WriteFailure{safeList, platform::lastFileErrorText()}.text());
    lists_.reloadSafe(appFolder_);
    // A set safeRefused means the list could not be read back, even though the digest line is
    // already in the file.
    if (lists_.safeRefused)
        return failed("302", record, lists_.safeRefused->text());
    return std::nullopt;
}

std::string ThreatPopupActions::FreeLink1_Address(const ThreatRecord& record)
{
    return engine::detailsurl(record.name, record.digest);
}

}  // namespace protection
