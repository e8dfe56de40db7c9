#include "scanner/update/database_update.h"

#include "platform/files.h"
#include "platform/own_file.h"
#include "platform/write_failure.h"
#include "scanner/datafiles/list_cache.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/datafiles/list_text.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"
#include "scanner/update/list_file_writer.h"
#include "scanner/update/piece_download.h"
#include "scanner/update/server_list.h"
#include "scanner/update/update_journal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <future>
#include <memory>
#include <vector>

namespace update {

namespace {

constexpr std::string_view kUpToDate = "Anti Malware databasees are up to date";
// A piece as large as a piece may be still fits in either list's share of
// the text one check appends.
static_assert(kPieceLimits.maxBytes <= UpdateLimits{}.appendedBytes / 2);

// The result of work run on a helper thread, letting the window's events
// run meanwhile.
template <class Work>
auto whilePumping(UpdateView& view, Work&& work)
{
    auto result = std::async(std::launch::async, std::forward<Work>(work));
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        view.pump();
    return result.get();
}

// One list's share of the update.
struct ListPart {
    const char* fileName;     // "data.sig"
    const char* pieceSuffix;  // "-datag.zip"
    engine::SigText* list;
    std::optional<platform::Sha256Digest>* file;  // the digest of its enciphered bytes
    long server = 0;
    long saved = 0;
    long applied = 0;  // the newest piece the updated text holds
    engine::SigText updated;
    // The list's new file, from its first piece on; none when no piece was
    // applied or writing it failed.
    std::unique_ptr<ListFileWriter> writer;
};

// How far a list's pieces may take the check's counts of pieces and bytes.
struct ListShare {
    long pieces;
    std::size_t bytes;
};

// Why a check stopped before the server's newest pieces.
enum class Stop { None, Limit, Cancelled };

class UpdateRun {
public:
    UpdateRun(UpdateView& view, UpdateTarget& target, const UpdateLimits& limits)
        : view_(view), target_(target), limits_(limits)
    {
    }
    void run();

private:
    std::string url(std::string_view path) const { return "http://" + target_.host + std::string(path); }
    std::string file(std::string_view name) const { return target_.appFolder + "\\" + std::string(name); }
    FetchCallbacks callbacks(bool showProgress)
    {
        FetchCallbacks result{[this] { view_.pump(); }, {}, [this] { return view_.cancelRequested(); }};
        if (showProgress)
            result.progress = [this](int percent) { view_.setProgress(percent); };
        return result;
    }
    // What of the check's limits the part at index may take.
    ListShare shareOf(const std::array<ListPart, 2>& parts, std::size_t index) const;
    // Fetches the missing pieces of a part, within its share, appends them
    // to its updated text and writes them to its new file.
    void fetchPieces(ListPart& part, const ListShare& share);
    // The plain text of a piece; nullopt (and a problem noted unless the
    // user cancelled) when it fails.
    std::optional<std::string> fetchPiece(const ListPart& part, long number);
    // Starts the part's new file with the list's text; false (a problem
    // noted) when it cannot be.
    bool startFile(ListPart& part);
    // The new files take the lists' places together with the saved numbers.
    void commit(std::array<ListPart, 2>& parts, const PieceNumbers& saved);
    // The written lists become the ones scans answer from.
    void applyupdate(ListPart& part);
    void record(const PieceNumbers& applied);
    void noteStop(const std::array<ListPart, 2>& parts);
    void problem(std::string text) { problems_.push_back(std::move(text)); }
    void reportProblems();

    UpdateView& view_;
    UpdateTarget& target_;
    const UpdateLimits& limits_;
    std::vector<std::string> problems_;
    long piecesTaken_ = 0;
    std::size_t bytesAppended_ = 0;
    Stop stop_ = Stop::None;
};

std::string numbersText(const PieceNumbers& numbers)
{
    return std::to_string(numbers.clean) + "|" + std::to_string(numbers.threat);
}

void UpdateRun::run()
{
    // A check killed while committing left a journal: the saved numbers
    // are brought in step with the lists before they are read.
    const JournalOutcome journal = reconcileJournal(target_.appFolder);
    if (journal.problem)
        problem(*journal.problem);
    if (!journal.goOn) {
        reportProblems();
        return;
    }

    std::string serverText;
    std::optional<PieceNumbers> server;
    if (!fetchPumping(url("/updates3.txt"), kServerListLimits, callbacks(false), serverText))
        server = parseServerList(serverText);
    if (!server) {
        if (!view_.cancelRequested())
            view_.showMessage(UpdateMessage::ServerUnreachable, shell::windowTextOrEnglish("330"));
        reportProblems();
        return;
    }

    const std::string savedFile = file("liveupdate3.txt");
    platform::OwnFileRead savedRead = platform::readOwnFile(savedFile, kMaxSavedListBytes);
    if (savedRead.status == platform::OwnReadStatus::Refused
        || savedRead.status == platform::OwnReadStatus::Unreadable) {
        problem(savedFile + " was not read: " + savedRead.reason + ".");
        reportProblems();
        return;
    }
    const PieceNumbers saved = parseSavedList(savedRead.content);

    std::array<ListPart, 2> parts{ListPart{"data.sig",
                                           "-datag.zip",
                                           &target_.lists.cleanSigs,
                                           &target_.lists.cleanFile,
                                           server->clean,
                                           saved.clean,
                                           saved.clean,
                                           {},
                                           {}},
                                  ListPart{"data2.sig",
                                           "-datav.zip",
                                           &target_.lists.threatSigs,
                                           &target_.lists.threatFile,
                                           server->threat,
                                           saved.threat,
                                           saved.threat,
                                           {},
                                           {}}};
    // A server behind the numbers applied (a server restored from an old
    // copy, or a hostile one) has nothing for that list: it is left as it
    // is, and its number kept, or its pieces would be appended again.
    const bool ahead = server->clean > saved.clean || server->threat > saved.threat;
    const bool behind = server->clean < saved.clean || server->threat < saved.threat;
    if (!ahead && !behind) {
        view_.showMessage(UpdateMessage::UpToDate, kUpToDate);
        reportProblems();
        return;
    }
    // A list that reached its share leaves the other list its own.
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (parts[index].server > parts[index].saved && stop_ != Stop::Cancelled)
            fetchPieces(parts[index], shareOf(parts, index));
    }
    commit(parts, saved);
    noteStop(parts);
    if (behind)
        view_.showMessage(UpdateMessage::ServerBehind,
                          shell::windowTextOrEnglish("332") + "\n\nServer list: " + numbersText(*server)
                              + ". Applied: " + numbersText(saved) + ".");
    reportProblems();
}

ListShare UpdateRun::shareOf(const std::array<ListPart, 2>& parts, std::size_t index) const
{
    // The clean list is fetched first. While the threat list has pieces to
    // fetch, it keeps half of the check's limits (fewer pieces when it
    // needs fewer), so a long clean backlog never holds it back; what the
    // clean list leaves, the threat list may take.
    ListShare share{limits_.pieces, limits_.appendedBytes};
    const ListPart& threat = parts[1];
    if (index == 0 && threat.server > threat.saved) {
        share.pieces -= std::min(threat.server - threat.saved, limits_.pieces / 2);
        share.bytes -= limits_.appendedBytes / 2;
    }
    return share;
}

void UpdateRun::fetchPieces(ListPart& part, const ListShare& share)
{
    part.updated = *part.list;
    // The padding a deciphered list brought back is no text of it; what
    // is appended must follow the text itself.
    const std::string& text = part.updated.text();
    if (std::size_t padding = datafiles::returnedPaddingLength(text)) {
        std::string withoutPadding = text.substr(0, text.size() - padding);
        part.updated = whilePumping(view_, [&withoutPadding] { return engine::SigText(std::move(withoutPadding)); });
    }
    for (long number = part.saved + 1; number <= part.server; ++number) {
        if (view_.cancelRequested()) {
            stop_ = Stop::Cancelled;
            return;
        }
        if (piecesTaken_ >= share.pieces) {
            stop_ = Stop::Limit;
            return;
        }
        std::optional<std::string> piece = fetchPiece(part, number);
        if (view_.cancelRequested()) {
            stop_ = Stop::Cancelled;
            return;
        }
        if (!piece)
            return;
        if (bytesAppended_ + piece->size() > share.bytes) {
            stop_ = Stop::Limit;
            return;
        }
        if (!part.writer && !startFile(part))
            return;
        if (!whilePumping(view_, [&part, &piece] { return part.writer->append(*piece); })) {
            problem(part.writer->failure());
            part.writer.reset();
            part.applied = part.saved;
            return;
        }
        part.updated.append(*piece);
        part.applied = number;
        ++piecesTaken_;
        bytesAppended_ += piece->size();
    }
}

bool UpdateRun::startFile(ListPart& part)
{
    part.writer = std::make_unique<ListFileWriter>(file(part.fileName));
    const std::optional<platform::Sha256Digest> current = *part.file;
    const bool started =
        whilePumping(view_, [&part, &current] { return part.writer->begin(part.updated.text(), current); });
    if (!started) {
        problem(part.writer->failure());
        part.writer.reset();
    }
    return started;
}

std::optional<std::string> UpdateRun::fetchPiece(const ListPart& part, long number)
{
    const std::string address = url("/update/" + std::to_string(number) + part.pieceSuffix);
    std::string bytes;
    view_.setProgress(0);
    if (auto failure = update2(address, callbacks(true), bytes)) {
        if (!view_.cancelRequested())
            problem(address + ": " + failure->reason + ".");
        return std::nullopt;
    }
    datafiles::CryptResult result =
        whilePumping(view_, [&bytes] { return datafiles::makeListStore().DecryptBytes(bytes); });
    if (!result.ok()) {
        problem(address + ": the piece does not decipher (" + result.text + ").");
        return std::nullopt;
    }
    bytes.resize(bytes.size() - datafiles::returnedPaddingLength(bytes));
    return bytes;
}

void UpdateRun::commit(std::array<ListPart, 2>& parts, const PieceNumbers& saved)
{
    // The file holds the list and one line break; so does the list in
    // memory, which thus reads back exactly as the file deciphers.
    UpdateJournal journal;
    for (ListPart& part : parts) {
        if (!part.writer)
            continue;
        part.updated.append("\r\n");
        const bool finished =
            whilePumping(view_, [&part] { return part.writer->append("\r\n") && part.writer->finish(); });
        if (!finished || !part.writer->digest()) {
            problem(finished ? part.writer->file() + " could not be written: its digest cannot be taken."
                             : part.writer->failure());
            part.writer.reset();
            part.applied = part.saved;
            continue;
        }
        journal.lists.push_back({part.fileName, *part.writer->digest()});
    }
    if (journal.lists.empty())
        return;
    journal.numbers = {parts[0].applied, parts[1].applied};
    const std::string journalFile = file(kJournalFile);
    if (platform::writeFileReplacing(journalFile, journalText(journal)) != platform::ReplaceResult::Written) {
        // Without the journal the lists would change alone: none does, and
        // none counts as applied.
        problem(platform::WriteFailure{journalFile, platform::lastFileErrorText()}.text());
        for (ListPart& part : parts) {
            part.writer.reset();
            part.applied = part.saved;
        }
        return;
    }
    for (ListPart& part : parts) {
        if (!part.writer)
            continue;
        if (!part.writer->commit()) {
            problem(part.writer->failure());
            part.applied = part.saved;
            continue;
        }
        applyupdate(part);
    }
    // The lists are in place: the bar is full.
    view_.setProgress(100);
    const PieceNumbers applied{parts[0].applied, parts[1].applied};
    if (applied != saved)
        record(applied);
    else
        (void)platform::DeleteFileA(journalFile);
}

void UpdateRun::applyupdate(ListPart& part)
{
    *part.file = part.writer->digest();
    if (target_.cache)
        target_.cache->store(part.writer->file(), *part.writer->digest(), part.updated);
    *part.list = std::move(part.updated);
}

void UpdateRun::record(const PieceNumbers& applied)
{
    const std::string savedFile = file("liveupdate3.txt");
    if (platform::writeFileReplacing(savedFile, savedListText(applied)) == platform::ReplaceResult::Written) {
        (void)platform::DeleteFileA(file(kJournalFile));
    } else {
        // The journal stays: the next check saves the numbers from it.
        problem(platform::WriteFailure{savedFile, platform::lastFileErrorText()}.text());
    }
    const std::string today = lastUpdateDate();
    if (auto failure = shell::storeSetting(shell::Setting::LastUpdate, today))
        problem(failure->text());
    target_.updateNoticed = true;
    view_.showLastUpdate(today);
}

void UpdateRun::noteStop(const std::array<ListPart, 2>& parts)
{
    const std::string applied = numbersText({parts[0].applied, parts[1].applied});
    if (stop_ == Stop::Cancelled)
        problem("The check was cancelled. Applied: " + applied + ".");
    else if (stop_ == Stop::Limit)
        problem("One check applies at most " + std::to_string(limits_.pieces) + " pieces and "
                + platform::byteSizeText(limits_.appendedBytes)
                + " of list text; the server lists more. Applied: " + applied + ".");
}

void UpdateRun::reportProblems()
{
    if (problems_.empty())
        return;
    std::string text = shell::windowTextOrEnglish("331");
    text += "\n";
    for (const std::string& line : problems_)
        text += "\n" + line;
    view_.showMessage(UpdateMessage::NotComplete, text);
}

}  // namespace

void checkForUpdates(UpdateView& view, UpdateTarget& target, const UpdateLimits& limits)
{
    view.setUpdateRunning(true);
    view.setProgress(0);
    UpdateRun(view, target, limits).run();
    view.setUpdateRunning(false);
    view.updateinformation();
}

std::string lastUpdateDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d-%m-%Y", &local);
    return text;
}

}  // namespace update
