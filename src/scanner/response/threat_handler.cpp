#include "scanner/response/threat_handler.h"

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/scanned_files.h"
#include "platform/text.h"
#include "scanner/response/history.h"
#include "scanner/response/quarantine.h"
#include "scanner/shell/settings.h"

namespace response {

namespace {

// What the policy did, with the history note of an action that did not go
// as asked (empty when it did); `tell` when the user must hear of it though
// nothing failed to be written.
struct PolicyResult {
    engine::ThreatOutcome outcome = engine::ThreatOutcome::Left;
    std::string note;
    bool tell = false;
};

// Deletes the file the path names, never what a link there points to, and
// only while the path still names the file that was opened.
PolicyResult deleteThreat(const std::string& path)
{
    using engine::ThreatOutcome;
    const platform::ScannedFile threat(path);
    if (threat.problem() && threat.problem()->refusal == platform::PathRefusal::ThroughLink)
        return {ThreatOutcome::DeleteFailed, "not deleted: " + threat.problem()->text() + ", so nothing was done",
                true};
    const PolicyResult stillThere{ThreatOutcome::DeleteFailed, "could not be deleted: the file is still in place"};
    if (!threat.isOpen())
        return platform::FileExists(path) ? stillThere : PolicyResult{ThreatOutcome::Deleted, {}};
    threat.setAttributes(platform::FILE_ATTRIBUTE_ARCHIVE);
    switch (threat.remove()) {
    case platform::RemoveResult::Removed:
    case platform::RemoveResult::Gone:
        break;
    case platform::RemoveResult::Replaced:
        return {ThreatOutcome::DeleteFailed,
                "not deleted: another file took its place while it was handled and was left alone", true};
    case platform::RemoveResult::Failed:
        return stillThere;
    }
    return {ThreatOutcome::Deleted, {}};
}

PolicyResult applyPolicy(QuarantineStore& store, const std::string& name, const std::string& path,
                         const platform::ScannedFile* image, std::vector<platform::WriteFailure>& failures)
{
    using engine::ThreatOutcome;
    // A program's image that no name leads to: whatever has its path now
    // is another file, and is left alone.
    const bool fromImage = image && image->isOpen();
    switch (shell::threatAction().value_or(shell::ThreatAction::Leave)) {
    case shell::ThreatAction::Delete:
        if (fromImage)
            return {ThreatOutcome::Deleted, {}};
        return deleteThreat(path);
    case shell::ThreatAction::Quarantine: {
        platform::WriteFailure failure;
        const QuarantineResult result = fromImage ? store.QuarantineFile(name, *image, path, true, &failure)
                                                  : store.QuarantineFile(name, path, true, &failure);
        if (result == QuarantineResult::CopyFailed || result == QuarantineResult::IndexFailed)
            failures.push_back(failure);
        switch (result) {
        case QuarantineResult::Quarantined:
            return {ThreatOutcome::Quarantined, {}};
        case QuarantineResult::ThreatNotRemoved:
            return {ThreatOutcome::QuarantineFailed,
                    "quarantined, but the file could not be removed: it is still in place"};
        case QuarantineResult::ThreatReplaced:
            return {ThreatOutcome::QuarantineFailed,
                    "quarantined, but another file took its place while it was copied and was left alone", true};
        case QuarantineResult::PathRefused:
            return {ThreatOutcome::QuarantineFailed, "not quarantined: " + failure.reason + ", so nothing was done",
                    true};
        case QuarantineResult::CopyFailed:
            return {ThreatOutcome::QuarantineFailed,
                    "quarantine failed (the copy could not be made): the file was left in place"};
        case QuarantineResult::IndexFailed:
            return {ThreatOutcome::QuarantineFailed,
                    "quarantine failed (the index could not be written): the file was left in place"};
        }
        return {ThreatOutcome::QuarantineFailed, {}};
    }
    case shell::ThreatAction::Leave:
        break;
    }
    return {};
}

}  // namespace

void endProcesses(const std::string& path, const platform::ScannedFile* image)
{
    // A program whose file was deleted: its image is the threat, and
    // whatever has the path now is another file.
    if (image) {
        static_cast<void>(platform::KillProcessesRunningFile(*image));
        return;
    }
    platform::ScannedFile threat(path);
    // Windows drops the blanks after a path, which a Run value's path may keep.
    if (const std::string_view trimmed = platform::trimSpaces(path); !threat.isOpen() && trimmed != path)
        threat = platform::ScannedFile(trimmed);
    static_cast<void>(platform::KillProcessesRunningFile(threat));
}

engine::ThreatOutcome ThreatHandler::virus(const std::string& path, const platform::ScannedFile* image)
{
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    endProcesses(path, image);
    std::vector<platform::WriteFailure> failures;
    // A failed write leaves the counter as it was.
    if (auto failure = shell::storeSetting(shell::Setting::Threats,
                                           std::to_string(shell::readSettingNumber(shell::Setting::Threats) + 1)))
        failures.push_back(*failure);
    const PolicyResult result = applyPolicy(store_, name, path, image, failures);
    if (!AppendHistory(name, path, result.note))
        failures.push_back({historyFile(), platform::lastFileErrorText()});
    if ((!failures.empty() || result.tell) && tellFailures) {
        std::string text = "The threat " + path + " was found"
            + (failures.empty() ? std::string(":") : ", but not everything could be saved:");
        for (const platform::WriteFailure& failure : failures)
            text += "\n" + failure.text();
        if (!result.note.empty())
            text += "\n" + std::string(1, platform::asciiUpper(result.note.front())) + result.note.substr(1) + ".";
        tellFailures(text);
    }
    return result.outcome;
}

}  // namespace response
