/*
 * Runs one watch pass per Timer3 tick. A pass folds in finished digests, lists the processes and
 * matches each to a SeenProcess by id. It then judges the process's program file, and any
 * interpreted script, by FileKey, ends the processes of listed files and announces each listed
 * file not yet announced. Verdicts live in files_, keyed by file identity, and process state in
 * processes_, keyed by id; both carry the number of the pass that last saw them, so stale entries
 * are pruned after the loop. A file without a digest yet gives Waiting until a later pass collects
 * its result.
 */
#include "scanner/protection/process_watch.h"

#include "platform/files.h"
#include "platform/program_files.h"
#include "platform/text.h"
#include "platform/write_failure.h"
#include "scanner/response/history.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"

#include <algorithm>

namespace protection {

namespace {

bool isBlank(std::string_view name)
{
    return platform::trimSpaces(name).empty();
}

// The exe link of the process under the proc root, for example ".../1234/exe" for process 1234.
std::string programReachPath(platform::ProcessId id)
{
    return (platform::procRoot() / std::to_string(id) / "exe").native();
}

}  // namespace

// digests_ is built after view_, whose digestDone its callback calls from worker threads.
ProcessWatch::ProcessWatch(const engine::SignatureLists& lists, const bool& protectionOn, WatchView& view)
    : lists_(lists), protectionOn_(protectionOn), view_(view), digests_([this] { view_.digestDone(); })
{
}

bool ProcessWatch::initialise()
{
    initialised_ = sysInfo_.Initialise();
    return initialised_;
}

void ProcessWatch::Timer3_Timer()
{
    if (protectionOn_)
        CheckProcesses();
}

void ProcessWatch::digestsDone()
{
    Timer3_Timer();
}

bool ProcessWatch::isThreat(const std::string& digest) const
{
    // An empty digest, as left by an unread file, is never a threat, and a digest on the safe list
    // is never a threat even when the threat list has it.
    return !digest.empty() && engine::sigcontains(lists_.threatSigs, digest)
        && !engine::sigcontains(lists_.safeSigs, digest);
}

void ProcessWatch::followLists()
{
    // The text sizes serve as a cheap change mark: since the lists only grow or are read anew, a
    // changed size means every read verdict is judged again, and unread ones stay unlisted.
    const std::pair sizes{lists_.threatSigs.text().size(), lists_.safeSigs.text().size()};
    if (sizes == listSizes_)
        return;
    listSizes_ = sizes;
    for (auto& [key, verdict] : files_)
        verdict.listed = verdict.read && isThreat(verdict.digest);
}

void ProcessWatch::takeDigests()
{
    for (ProgramDigests::Result& result : digests_.takeResults()) {
        // The verdict exists, because forgetFiles keeps pending ones; a failed read keeps its path
        // so judge can tell whether a retry goes through another process.
        FileVerdict& verdict = files_[result.key];
        verdict.pending = false;
        verdict.read = result.read;
        if (result.read) {
            verdict.digest = std::move(result.digest);
            verdict.listed = isThreat(verdict.digest);
        } else {
            verdict.failedPath = std::move(result.path);
        }
    }
}

ProcessWatch::Judgement ProcessWatch::judge(const platform::FileKey& key, platform::ProcessId id,
                                            const std::string* scriptPath)
{
    // lastPass is set before any return, so a file still in use is never forgotten while it waits.
    auto [at, added] = files_.try_emplace(key);
    FileVerdict& verdict = at->second;
    verdict.lastPass = passes_;
    if (!added && verdict.pending)
        return Judgement::Waiting;
    // Example: a read through .../10/exe failed; in the next pass process 10 gives the same path,
    // so no request is made and the result is Waiting; a second process 11 of that file gives
    // .../11/exe and a new request.
    if (added || !verdict.read) {
        const std::string reachPath = scriptPath ? *scriptPath : programReachPath(id);
        // After a failure, read again only through another process (the
        // one it failed through may have ended before the file was opened).
        if (added || verdict.failedPath != reachPath) {
            verdict.pending = true;
            digests_.request(reachPath, key);
        }
        return Judgement::Waiting;
    }
    return verdict.listed ? Judgement::Threat : Judgement::Clean;
}

ProcessWatch::SeenProcess& ProcessWatch::see(const platform::NamedProcess& process)
{
    SeenProcess& seen = processes_[process.id];
    // A zero lastPass means operator[] just made the entry, since passes_ is at least 1 once a
    // pass runs; a changed start time means a reused id, a changed program means an exec.
    const bool fresh = seen.lastPass == 0 || seen.startTime != process.startTime || seen.program != process.program;
    seen.lastPass = passes_;
    if (!fresh)
        return seen;
    // A new process, or a new program in it (after an exec).
    seen.startTime = process.startTime;
    seen.program = process.program;
    // The script is worked out only here, so it keeps its key for as long as this program runs in
    // the process.
    seen.script.reset();
    if (std::optional<InterpretedFile> file = interpretedFile(process.id, interpreterNamed(process.linkName))) {
        seen.script = platform::fileKeyOf(file->reachPath);
        seen.scriptFile = std::move(*file);
    }
    return seen;
}

void ProcessWatch::noteThreat(std::vector<FoundThreat>& found, const platform::FileKey& key, ThreatRecord record)
{
    // A file run by several processes gives one record, taken from the first process in row order.
    if (std::any_of(found.begin(), found.end(), [&](const FoundThreat& threat) { return threat.key == key; }))
        return;
    // at finds the key, because judge created or kept it earlier in this same row.
    record.digest = files_.at(key).digest;
    found.push_back({key, std::move(record)});
}

void ProcessWatch::CheckProcesses()
{
    if (!initialised_ || passRunning_)
        return;
    passRunning_ = true;
    ++passes_;
    followLists();
    takeDigests();
    sysInfo_.LoadProcessArray();
    view_.pump();

    // Every process of a listed file is ended before anything is announced.
    std::vector<FoundThreat> found;
    for (int row = 1; row < sysInfo_.iProcessCount; ++row) {
        const platform::NamedProcess& process = sysInfo_.process(row);
        SeenProcess& seen = see(process);
        // A process whose program file has no key is skipped entirely, its script included.
        if (!seen.program)
            continue;
        bool threat = false;
        if (judge(*seen.program, process.id, nullptr) == Judgement::Threat) {
            noteThreat(found, *seen.program, {process.name, {}, process.path});
            threat = true;
        }
        if (seen.script && judge(*seen.script, process.id, &seen.scriptFile.reachPath) == Judgement::Threat) {
            noteThreat(found, *seen.script, {seen.scriptFile.name, {}, seen.scriptFile.shownPath});
            threat = true;
        }
        // Ending is checked again against start time and program, so a reused id is not signalled;
        // its result is ignored, and the file is announced either way.
        if (threat)
            static_cast<void>(platform::endSeenProcess(process.id, seen.startTime, *seen.program));
    }
    learnNames();
    // Processes not seen this pass have ended; dropping them lets a reused id start fresh in see.
    std::erase_if(processes_, [this](const auto& item) { return item.second.lastPass != passes_; });
    forgetFiles();

    // A listed file is announced when its processes are first found, and
    // again only once they all have ended and it runs anew.
    std::erase_if(announced_, [&](const platform::FileKey& key) {
        // Only keys found in this pass stay, so a file absent for one pass is announced again when
        // it reappears.
        return std::none_of(found.begin(), found.end(), [&](const FoundThreat& threat) { return threat.key == key; });
    });
    for (const FoundThreat& threat : found) {
        // insert fails for a file already announced, such as a second process of it started while
        // the first still runs.
        if (!announced_.insert(threat.key).second)
            continue;
        // On the first pass baseline_ is false, so the timer keeps running across those
        // announcements.
        if (baseline_)
            view_.stopTimer3();
        announce(threat.record);
        if (baseline_)
            view_.startTimer3();
    }
    baseline_ = true;
    passRunning_ = false;
}

void ProcessWatch::learnNames()
{
    std::vector<std::string_view> running;
    // These views into the row names stay valid until the next LoadProcessArray.
    running.reserve(static_cast<std::size_t>(sysInfo_.iProcessCount));
    for (int row = 1; row < sysInfo_.iProcessCount; ++row)
        running.push_back(sysInfo_.process(row).name);
    std::sort(running.begin(), running.end());
    // Names no longer running leave List11_ and known_ together, so the set keeps mirroring the
    // list.
    std::erase_if(List11_, [&](const std::string& name) {
        if (std::binary_search(running.begin(), running.end(), std::string_view(name)))
            return false;
        known_.erase(name);
        return true;
    });
    for (int row = 1; row < sysInfo_.iProcessCount; ++row) {
        const std::string& name = sysInfo_.process(row).name;
        // known_ prevents duplicates: two processes with one name give one entry, and blank names
        // are never added.
        if (!known_.contains(name) && !isBlank(name)) {
            known_.insert(name);
            List11_.push_back(name);
        }
    }
}

void ProcessWatch::forgetFiles()
{
    // Below the limit nothing is pruned; above it, only entries unseen this pass, not pending and
    // not listed go, so the map can stay above the limit.
    if (files_.size() <= kMaxKeptFiles)
        return;
    std::erase_if(files_, [this](const auto& item) {
        const FileVerdict& verdict = item.second;
        return verdict.lastPass != passes_ && !verdict.pending && !verdict.listed;
    });
}

void ProcessWatch::announce(const ThreatRecord& record)
{
    std::vector<platform::WriteFailure> failures;
    // The threat counter is read and stored back plus one; a failed store and a failed history
    // append are gathered into one message.
    if (auto failure = shell::storeSetting(shell::Setting::Threats,
                                           std::to_string(shell::readSettingNumber(shell::Setting::Threats) + 1)))
        failures.push_back(*failure);
    // The history gets the path lower-cased, unlike the pop-up below.
    if (!response::AppendHistory(record.name, platform::lowerCase(record.path)))
        failures.push_back({response::historyFile(), platform::lastFileErrorText()});
    if (!failures.empty()) {
        std::string text = shell::windowTextOrEnglish("303") + "\n" + record.path;
        for (const platform::WriteFailure& failure : failures)
            text += "\n" + failure.text();
        view_.tellFailure(text);
    }
    // The pop-up acts on the file by the path it has: a lower-cased path
    // could name another file on a file system that tells case apart.
    view_.ShowThreatPopup(record, true);
}

}  // namespace protection
