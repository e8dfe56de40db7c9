#include "scanner/update/database_update.h"

#include "platform/files.h"
#include "platform/own_file.h"
#include "platform/write_failure.h"
#include "scanner/datafiles/list_cache.h"
#include "scanner/datafiles/list_store.h"
#include "scanner/datafiles/list_text.h"
#include "scanner/shell/language_keys.h"
#include "scanner/shell/settings.h"
#include "scanner/update/list_rewrite.h"
#include "scanner/update/piece_download.h"
#include "scanner/update/server_list.h"

#include <array>
#include <chrono>
#include <ctime>
#include <future>
#include <vector>

namespace update {

namespace {

constexpr std::string_view kUpToDate = "Anti Malware databasees are up to date";
constexpr std::size_t kMaxSavedListBytes = 64 * 1024;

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
    std::size_t unchangedPlain = 0;  // the length of the text read from the file
    bool rewrite = false;
};

class UpdateRun {
public:
    UpdateRun(UpdateView& view, UpdateTarget& target) : view_(view), target_(target) {}
    void run();

private:
    std::string url(std::string_view path) const { return "http://" + target_.host + std::string(path); }
    FetchCallbacks callbacks(bool showProgress)
    {
        FetchCallbacks result{[this] { view_.pump(); }, {}};
        if (showProgress)
            result.progress = [this](int percent) { view_.setProgress(percent); };
        return result;
    }
    // Fetches the missing pieces of a part and appends them to its updated text.
    void fetchPieces(ListPart& part);
    // The plain text of a piece; nullopt (and a problem noted) when it fails.
    std::optional<std::string> fetchPiece(const ListPart& part, long number);
    void writeLists(std::array<ListPart, 2>& parts);
    // The written lists become the ones scans answer from.
    void applyupdate(std::array<ListPart, 2>& parts);
    void record(const PieceNumbers& applied);
    void problem(std::string text) { problems_.push_back(std::move(text)); }
    void reportProblems();

    UpdateView& view_;
    UpdateTarget& target_;
    std::vector<std::string> problems_;
};

std::string numbersText(const PieceNumbers& numbers)
{
    return std::to_string(numbers.clean) + "|" + std::to_string(numbers.threat);
}

void UpdateRun::run()
{
    std::string serverText;
    std::optional<PieceNumbers> server;
    if (!fetchPumping(url("/updates3.txt"), kServerListLimits, callbacks(false), serverText))
        server = parseServerList(serverText);
    if (!server) {
        view_.showMessage(UpdateMessage::ServerUnreachable, shell::windowTextOrEnglish("330"));
        return;
    }

    const std::string savedFile = target_.appFolder + "\\liveupdate3.txt";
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
                                           {}},
                                  ListPart{"data2.sig",
                                           "-datav.zip",
                                           &target_.lists.threatSigs,
                                           &target_.lists.threatFile,
                                           server->threat,
                                           saved.threat,
                                           saved.threat,
                                           {}}};
    // A server behind the numbers applied (a server restored from an old
    // copy, or a hostile one) has nothing for that list: it is left as it
    // is, and its number kept, or its pieces would be appended again.
    const bool ahead = server->clean > saved.clean || server->threat > saved.threat;
    const bool behind = server->clean < saved.clean || server->threat < saved.threat;
    if (!ahead && !behind) {
        view_.showMessage(UpdateMessage::UpToDate, kUpToDate);
        return;
    }
    for (ListPart& part : parts) {
        if (part.server > part.saved)
            fetchPieces(part);
    }
    writeLists(parts);
    applyupdate(parts);
    if (parts[0].rewrite || parts[1].rewrite)
        record({parts[0].applied, parts[1].applied});
    if (behind)
        view_.showMessage(UpdateMessage::ServerBehind,
                          shell::windowTextOrEnglish("332") + "\n\nServer list: " + numbersText(*server)
                              + ". Applied: " + numbersText(saved) + ".");
    reportProblems();
}

void UpdateRun::fetchPieces(ListPart& part)
{
    part.updated = *part.list;
    // The padding a deciphered list brought back is no text of it; what
    // is appended must follow the text itself.
    const std::string& text = part.updated.text();
    if (std::size_t padding = datafiles::returnedPaddingLength(text)) {
        std::string withoutPadding = text.substr(0, text.size() - padding);
        part.updated = whilePumping(view_, [&withoutPadding] { return engine::SigText(std::move(withoutPadding)); });
    }
    part.unchangedPlain = part.updated.text().size();
    for (long number = part.saved + 1; number <= part.server; ++number) {
        std::optional<std::string> piece = fetchPiece(part, number);
        if (!piece)
            break;
        part.updated.append(*piece);
        part.applied = number;
    }
    part.rewrite = part.applied != part.saved;
}

std::optional<std::string> UpdateRun::fetchPiece(const ListPart& part, long number)
{
    const std::string address = url("/update/" + std::to_string(number) + part.pieceSuffix);
    std::string bytes;
    view_.setProgress(0);
    if (auto failure = update2(address, callbacks(true), bytes)) {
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

void UpdateRun::writeLists(std::array<ListPart, 2>& parts)
{
    std::vector<ListRewrite> rewrites;
    std::vector<ListPart*> rewritten;
    for (ListPart& part : parts) {
        if (!part.rewrite)
            continue;
        // The file holds the list and one line break; so does the list in
        // memory, which thus reads back exactly as the file deciphers.
        part.updated.append("\r\n");
        ListRewrite& rewrite = rewrites.emplace_back();
        rewrite.file = target_.appFolder + "\\" + part.fileName;
        rewrite.plain = part.updated.text();
        rewrite.current = *part.file;
        rewrite.unchangedPlain = part.unchangedPlain;
        rewritten.push_back(&part);
    }
    view_.setProgress(0);
    rewriteLists(
        rewrites, [this] { view_.pump(); }, [this](int percent) { view_.setProgress(percent); });
    for (std::size_t i = 0; i < rewrites.size(); ++i) {
        ListPart& part = *rewritten[i];
        if (!rewrites[i].written) {
            problem(rewrites[i].failure);
            part.rewrite = false;
            part.applied = part.saved;
            continue;
        }
        *part.file = rewrites[i].enciphered;
        if (target_.cache && rewrites[i].enciphered)
            target_.cache->store(rewrites[i].file, *rewrites[i].enciphered, part.updated);
    }
}

void UpdateRun::applyupdate(std::array<ListPart, 2>& parts)
{
    for (ListPart& part : parts) {
        if (part.rewrite)
            *part.list = std::move(part.updated);
    }
}

void UpdateRun::record(const PieceNumbers& applied)
{
    const std::string savedFile = target_.appFolder + "\\liveupdate3.txt";
    if (platform::writeFileReplacing(savedFile, savedListText(applied)) != platform::ReplaceResult::Written)
        problem(platform::WriteFailure{savedFile, platform::lastFileErrorText()}.text());
    const std::string today = lastUpdateDate();
    if (auto failure = shell::storeSetting(shell::Setting::LastUpdate, today))
        problem(failure->text());
    target_.updateNoticed = true;
    view_.showLastUpdate(today);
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

void checkForUpdates(UpdateView& view, UpdateTarget& target)
{
    view.setUpdateRunning(true);
    view.setProgress(0);
    UpdateRun(view, target).run();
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
