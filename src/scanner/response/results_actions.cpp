#include "scanner/response/results_actions.h"

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/scanned_files.h"
#include "platform/session.h"
#include "platform/text.h"
#include "scanner/engine/signature_lists.h"
#include "scanner/response/quarantine.h"
#include "scanner/response/removal_cleanup.h"
#include "scanner/response/text_records.h"

namespace response {

namespace {

// Why a row's file is no longer there, by what the scan did to it.
std::string_view goneReason(engine::ThreatOutcome outcome)
{
    switch (outcome) {
    case engine::ThreatOutcome::Deleted:
        return "it was deleted when it was found";
    case engine::ThreatOutcome::Quarantined:
        return "it was quarantined when it was found";
    default:
        break;
    }
    return "it was moved or deleted after the scan";
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

ResultActions::ResultActions(ResultsPageView& page, ResultLists lists, engine::SignatureLists& signatures,
                             QuarantineStore& store, platform::SessionControl& session, std::string appFolder)
    : page_(page), lists_(lists), signatures_(signatures), store_(store), session_(session),
      appFolder_(std::move(appFolder))
{
}

std::vector<std::size_t> ResultActions::tickedRows() const
{
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < lists_.view3.size(); ++row) {
        if (page_.isTicked(row))
            rows.push_back(row);
    }
    return rows;
}

void ResultActions::removeRows(const std::vector<std::size_t>& rows, const std::vector<std::string>& paths)
{
    for (std::size_t i = rows.size(); i-- > 0;) {
        const std::size_t row = rows[i];
        // Window events ran meanwhile: a row that is no longer the one
        // acted on stays.
        if (row >= lists_.view3.size() || lists_.view3[row].path != paths[i])
            continue;
        page_.removeRow(row);
        lists_.view3.erase(lists_.view3.begin() + static_cast<std::ptrdiff_t>(row));
        if (row < lists_.List7.size())
            lists_.List7.erase(lists_.List7.begin() + static_cast<std::ptrdiff_t>(row));
    }
}

void ResultActions::untick(std::size_t row, const std::string& path)
{
    // Window events ran meanwhile: only the row still showing the file.
    if (row < lists_.view3.size() && lists_.view3[row].path == path)
        page_.setTicked(row, false);
}

void ResultActions::removeTicked(Removal removal)
{
    if (busy_)
        return;
    busy_ = true;
    // The rows as ticked at the click: window events run in between.
    const std::vector<std::size_t> ticked = tickedRows();
    std::vector<engine::ResultRow> rows;
    for (std::size_t row : ticked)
        rows.push_back(lists_.view3[row]);

    bool rebootNeeded = false;
    std::vector<std::size_t> removed;
    std::vector<std::string> removedPaths;
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& name = rows[i].fileName;
        const std::string& path = rows[i].path;
        const std::string_view verb = removal == Removal::Delete ? "deleted" : "quarantined";
        // Opened now, without following a link: what is removed is the file
        // at the path itself, never what a link planted since points to.
        const platform::ScannedFile file(path);
        if (file.problem() && file.problem()->refusal == platform::PathRefusal::ThroughLink) {
            untick(ticked[i], path);
            problems.push_back(path + " was not " + std::string(verb) + ": " + file.problem()->text()
                               + ", so nothing was done to it.");
            continue;
        }
        // A file the scan already deleted or quarantined cannot be
        // quarantined; deleting it leaves only what still points at it to
        // remove.
        const bool gone = !file.isOpen();
        // A running program whose file was deleted: the image the scan
        // opened through its process is what is quarantined, unless the
        // scan has already deleted or quarantined it.
        const platform::ScannedFile* image = rows[i].image.get();
        const bool fromImage = gone && removal == Removal::Quarantine && image && image->isOpen()
            && rows[i].outcome != engine::ThreatOutcome::Deleted
            && rows[i].outcome != engine::ThreatOutcome::Quarantined;
        if (gone && !fromImage && removal == Removal::Quarantine) {
            untick(ticked[i], path);
            problems.push_back(path + " was not quarantined: the file is no longer there; "
                               + std::string(goneReason(rows[i].outcome)) + ".");
            continue;
        }
        // A deletion the user asked for is listed before it is tried; a
        // quarantine only once its copy is safe (below).
        if (removal == Removal::Delete && !gone)
            static_cast<void>(appendPendingRemoval(appFolder_, path));
        removeRegistryReferences(name, lists_.List10);
        // Unloading the file from the scanner's own process has no
        // counterpart here: no threat's code is loaded into it.
        // Only the processes running this very file, never others of its
        // name; for a running program whose file was deleted, its image (the
        // path names another file or none).
        static_cast<void>(platform::KillProcessesRunningFile(image ? *image : file));
        resetAppInitDlls();
        page_.pump();
        page_.pump();

        if (removal == Removal::Delete) {
            if (gone) {
                removed.push_back(ticked[i]);
                removedPaths.push_back(path);
                continue;
            }
            file.setAttributes(platform::FILE_ATTRIBUTE_ARCHIVE);
            if (file.remove() == platform::RemoveResult::Replaced) {
                untick(ticked[i], path);
                problems.push_back(path
                                   + " was not deleted: another file took its place meanwhile and was left alone.");
                continue;
            }
        } else {
            platform::WriteFailure failure;
            QuarantineResult result = store_.QuarantineFile(platform::lowerCase(platform::trimSpaces(name)),
                                                            fromImage ? *image : file, path, true, &failure);
            if (result == QuarantineResult::CopyFailed || result == QuarantineResult::IndexFailed
                || result == QuarantineResult::PathRefused) {
                // The file and its row stay: nothing of it is saved yet.
                problems.push_back(path + " was not quarantined: " + failure.text());
                continue;
            }
            if (result == QuarantineResult::ThreatReplaced) {
                // The threat is in the quarantine; what now has its path is not it.
                problems.push_back(path
                                   + " was quarantined, but another file took its place meanwhile and was left alone.");
                removed.push_back(ticked[i]);
                removedPaths.push_back(path);
                continue;
            }
            if (result == QuarantineResult::ThreatNotRemoved)
                static_cast<void>(appendPendingRemoval(appFolder_, path));
        }
        if (platform::FileExists(path))
            rebootNeeded = true;
        removed.push_back(ticked[i]);
        removedPaths.push_back(path);
    }

    removeRows(removed, removedPaths);
    if (lists_.view3.empty())
        page_.setDeleteEnabled(false);
    page_.showDone(removal == Removal::Delete ? ActionDone::Deleted : ActionDone::Quarantined, removed.size());
    if (!problems.empty())
        page_.showWarning(kWarningTitle, joinedLines(problems));
    if (rebootNeeded)
        rebootPrompt();
    busy_ = false;
}

void ResultActions::Command15_Click()
{
    // A deleted file is gone for good: the user says so first.
    if (busy_ || (!tickedRows().empty() && !page_.confirm(Question::DeleteFiles)))
        return;
    removeTicked(Removal::Delete);
}

void ResultActions::Command22_Click()
{
    removeTicked(Removal::Quarantine);
}

void ResultActions::Command2_Click()
{
    if (busy_)
        return;
    // The digests the scan found: the file may be gone or changed since,
    // and an empty digest would mark nothing safe.
    std::vector<std::size_t> rows;
    std::vector<std::string> paths;
    std::string digests;
    for (std::size_t row : tickedRows()) {
        if (row >= lists_.List7.size() || lists_.List7[row].empty())
            continue;
        rows.push_back(row);
        paths.push_back(lists_.view3[row].path);
        digests += platform::upperCase(lists_.List7[row]);
    }
    if (digests.empty()) {
        page_.showDone(ActionDone::MarkedSafe, 0);
        return;
    }
    const std::string safeList = appFolder_ + "\\safe.sig";
    if (!platform::appendToFile(safeList, recordLine({digests}))) {
        // Nothing was marked safe: the rows stay.
        page_.showWarning(kWarningTitle,
                          "The ticked files were not marked as safe: "
                              + platform::WriteFailure{safeList, platform::lastFileErrorText()}.text());
        return;
    }
    removeRows(rows, paths);
    signatures_.reloadSafe(appFolder_);
    page_.showDone(ActionDone::MarkedSafe, rows.size());
    if (signatures_.safeRefused)
        page_.showWarning(kWarningTitle,
                          "The ticked files were marked as safe, but the safe list was not read again: "
                              + signatures_.safeRefused->text() + " They are not known as safe in this run.");
}

void ResultActions::Check1_Click(bool ticked)
{
    for (std::size_t row = 0; row < lists_.view3.size(); ++row)
        page_.setTicked(row, ticked);
    page_.setSelectAllCaption(ticked ? "Select none" : "Select All");
}

void ResultActions::rebootPrompt()
{
    static_cast<void>(writePendingRemovalEntry(appFolder_));
    if (page_.askYesNo(kRebootPromptTitle, kRebootPromptText))
        platform::clsExitWindows(session_).ExitWindows(2);
}

}  // namespace response
