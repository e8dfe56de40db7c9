/*
 * Drives one LiveUpdate run through its UpdateRunView. load reads the inventory into List2_,
 * fetching it first when it is missing or shorter than 2 bytes; checkForUpdates fetches the
 * catalogue into offered_ and checked_, and the selection can change until startDownloading builds
 * queue_. Each item goes from startNextItem to startDownload to the Downloader, whose end reaches
 * transferEnded and, posted to the event loop, completeItem, which installs or deletes the
 * temporary file and posts the next startNextItem. After the queue, finishLoop may offer a newer
 * product, downloaded along the same path with row -1. stopped_ is checked at each step so that
 * stop halts further work.
 */
#include "nvlive/update_run.h"

#include "nvlive/downloader.h"
#include "nvlive/tool_install.h"
#include "nvlive/tool_name.h"
#include "nvlive/transfer_texts.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/own_file.h"
#include "platform/text.h"
#include "platform/vendor_host.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nvlive {

namespace {

constexpr std::string_view kInventory = "liveupdate.txt";
constexpr std::string_view kProductRecord = "cup.txt";
constexpr std::string_view kWindowTitle = "Norvane Anti malware Liveupdate";
// load's inventory fetch gets 5 seconds; the catalogue fetch, which lets window events run while
// it waits, gets 120.
constexpr auto kInventoryTimeout = std::chrono::seconds(5);
constexpr auto kCatalogueTimeout = std::chrono::seconds(120);
// Reads of the inventory and product record pass these bounds to readOwnFile; any status other
// than Read is treated as an empty file.
constexpr std::size_t kMaxInventoryBytes = 1024 * 1024;
constexpr std::size_t kMaxProductRecordBytes = 64 * 1024;
// The overall bar counts in thousandths of the selection.
constexpr int kOverallScale = 1000;

// Splits on CR, LF or CRLF and keeps untrimmed every line that has more than spaces: "a\r\n\r\n
// b\n" gives "a" and " b".
std::vector<std::string> inventoryLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (!platform::trimSpaces(line).empty())
            lines.emplace_back(line);
        // A CRLF pair is skipped as one break so that it yields no extra empty line; at the end,
        // end equals size and start passes it, ending the loop.
        start = end + (text.substr(end).starts_with("\r\n") ? 2 : 1);
    }
    return lines;
}

// A size that numericValue gives as negative counts as 0 bytes, so it adds nothing to totals or
// the bar.
double sizeOf(const CatalogueItem& item)
{
    return static_cast<double>(std::max<long long>(numericValue(item.size), 0));
}

// The name is built from the day of the month and the milliseconds since midnight, with the tool's
// file name.
std::string temporaryName(std::string_view fileName)
{
    const QDateTime now = QDateTime::currentDateTime();
    return temporaryDownloadName(now.date().day(), now.time().msecsSinceStartOfDay(), fileName);
}

UpdateMessage critical(std::string text)
{
    return {UpdateMessage::Icon::Critical, UpdateMessage::Buttons::Ok, std::string(kWindowTitle), std::move(text)};
}

// A message as one line of the closing page: its first paragraph (up to an
// empty line), line breaks made spaces.
std::string oneLine(std::string_view text)
{
    // Each separator in turn cuts the text at its first occurrence, and an absent one leaves it
    // whole: "Error\nDetail\n\nMore" becomes "Error\nDetail", then "Error Detail" below.
    for (std::string_view blank : {"\r\n\r\n", "\n\n", "\r\r"})
        text = text.substr(0, text.find(blank));
    std::string line;
    for (char c : platform::trimBlanks(text)) {
        // A run of line breaks becomes one space, and none is added before the first character.
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    while (line.ends_with(' '))
        line.pop_back();
    return line;
}

}  // namespace

std::string roundedKilobytes(double bytes)
{
    // Rounds to hundredths of a KB before printing: 1536 bytes is 1.5, printed "1.50" and shown
    // "1.5".
    const double rounded = std::round(bytes / 1024.0 * 100.0) / 100.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", rounded);
    std::string shown = text;
    // Stripping stops at the dot, so whole numbers keep their zeros: "100.00" becomes "100".
    while (shown.ends_with('0'))
        shown.pop_back();
    if (shown.ends_with('.'))
        shown.pop_back();
    return shown;
}

std::optional<std::string> clipboardLocation(const LiveUpdateSettings& settings, std::string_view clipboardText)
{
    if (!settings.clipboard)
        return std::nullopt;
    // Either scheme anywhere in the text qualifies, and the whole text with surrounding spaces
    // trimmed is returned.
    if (clipboardText.find("ftp://") == std::string_view::npos
        && clipboardText.find("http://") == std::string_view::npos)
        return std::nullopt;
    return std::string(platform::trimSpaces(clipboardText));
}

UpdateRun::UpdateRun(UpdateRunView& view, Downloader& downloader, QObject* parent)
    : QObject(parent), view_(view), downloader_(downloader), appFolder_(platform::applicationFolder()),
      ownVersion_(ownProductVersion())
{
}

std::string UpdateRun::appFile(std::string_view name) const
{
    // appFolder_ is read once in the constructor, so every file of the run lives in that one
    // folder.
    return appFolder_ + "\\" + std::string(name);
}

void UpdateRun::load()
{
    const std::string inventoryFile = appFile(kInventory);
    if (platform::FileLength(inventoryFile) < 2) {
        // Only a real answer is stored: a failed fetch leaves the file
        // missing, so that the next start asks again.
        const auto response =
            platform::httpGet("http://" + platform::vendorHost() + "/upd/liveupdate.txt", kInventoryTimeout);
        // Only a 200 answer with a non-blank body is stored, with CRLF appended; a failed write is
        // ignored and the read below finds whatever is on disk.
        if (response.answered && response.status == 200 && !platform::trimBlanks(response.body).empty())
            (void)platform::writeFileReplacing(inventoryFile, response.body + "\r\n");
    }
    const platform::OwnFileRead read = platform::readOwnFile(inventoryFile, kMaxInventoryBytes);
    // An unread inventory leaves List2_ empty, so recordInstalled later finds no entry to update.
    List2_ = read.status == platform::OwnReadStatus::Read ? inventoryLines(read.content) : std::vector<std::string>{};
}

std::optional<std::string> UpdateRun::fetchFromVendor(std::string_view path, std::string& failure)
{
    const std::string url = "http://" + platform::vendorHost() + std::string(path);
    platform::HttpRequest request(url, kCatalogueTimeout);
    // Polls instead of blocking: each pass lets window events run through pump, and a stop from
    // those events gives up with no failure text.
    while (request.stillExecuting()) {
        if (stopped_)
            return std::nullopt;
        view_.pump();
    }
    if (!request.answered()) {
        failure = url + " did not answer.";
        return std::nullopt;
    }
    if (request.status() != 200) {
        failure = url + " answered with status " + std::to_string(request.status()) + ".";
        return std::nullopt;
    }
    std::string body;
    // The body is gathered in chunks of up to 64 KiB until an empty chunk comes back.
    while (true) {
        std::string chunk = request.getChunk(64 * 1024);
        if (chunk.empty())
            break;
        body += chunk;
    }
    return body;
}

void UpdateRun::checkForUpdates()
{
    view_.showPage(UpdatePage::Checking);
    view_.setAnimationRunning(true);
    view_.setCheckingStatus("downloading update list...");
    std::string failure;
    const std::optional<std::string> catalogue = fetchFromVendor("/updates.txt", failure);
    // A stop during the fetch returns without changing the page or showing a message.
    if (stopped_)
        return;
    view_.setCheckingStatus("Extracting and checking updates...");
    view_.setAnimationRunning(false);
    if (!catalogue) {
        view_.setClosingMessage("The update server could not be reached. Nothing was changed.");
        view_.showPage(UpdatePage::Closing);
        (void)view_.showMessage(critical("The list of updates could not be downloaded:\r\n" + failure));
        return;
    }
    offered_ = offeredUpdates(parseCatalogue(*catalogue), List2_);
    // Every offered item starts ticked, as showOffered ticks every row, and refreshSelection then
    // totals them all.
    checked_.assign(offered_.size(), true);
    view_.showOffered(offered_);
    refreshSelection();
    view_.showPage(offered_.empty() ? UpdatePage::Closing : UpdatePage::List);
}

void UpdateRun::refreshSelection()
{
    std::vector<DownloadRow> rows;
    double total = 0;
    for (std::size_t i = 0; i < offered_.size(); ++i) {
        if (!checked_[i])
            continue;
        // Each row starts at "0.00" received; the total line is rounded once from the summed
        // bytes, so two items of 1000 bytes show "0.98 KB" each but "1.95 KB" in all.
        rows.push_back({offered_[i].toolName, "0.00", roundedKilobytes(sizeOf(offered_[i])) + " KB"});
        total += sizeOf(offered_[i]);
    }
    SelectedCount_ = static_cast<int>(rows.size());
    view_.showSelection(rows, std::to_string(SelectedCount_) + " updates selected",
                        "Total Size: " + roundedKilobytes(total) + " KB");
}

void UpdateRun::setItemChecked(int index, bool checked)
{
    // The list is fixed once the downloads have begun.
    if (index < 0 || std::size_t(index) >= offered_.size() || downloading())
        return;
    // The description is shown even when the tick does not change.
    view_.setDescription(offered_[std::size_t(index)].desc);
    checked_[std::size_t(index)] = checked;
    refreshSelection();
}

void UpdateRun::itemClicked(int index)
{
    if (index >= 0 && std::size_t(index) < offered_.size())
        view_.setDescription(offered_[std::size_t(index)].desc);
}

void UpdateRun::startDownloading()
{
    if (downloading() || stopped_)
        return;
    view_.showPage(UpdatePage::Progress);
    queue_.clear();
    totalBytes_ = 0;
    doneBytes_ = 0;
    failed_ = 0;
    // queue_ holds the offered_ indices of the ticked items in list order, and totalBytes_ sums
    // their sizes for the byte share of the overall bar.
    for (std::size_t i = 0; i < offered_.size(); ++i) {
        if (checked_[i]) {
            queue_.push_back(i);
            totalBytes_ += sizeOf(offered_[i]);
        }
    }
    next_ = 0;
    installed_ = 0;
    itemOutcomes_.clear();
    loopActive_ = true;
    view_.setOverallProgress(0, kOverallScale);
    startNextItem();
}

void UpdateRun::startNextItem()
{
    // Loops so that a refused start moves straight on to the next item; it returns once a transfer
    // runs, the queue is done or the run stopped, and !current_ keeps two transfers from running
    // at once.
    while (!stopped_ && loopActive_ && !current_) {
        if (next_ >= queue_.size()) {
            finishLoop();
            return;
        }
        // The position in queue_ is the View2 row, as refreshSelection listed the same ticked
        // items in the same order.
        const int row = static_cast<int>(next_);
        const CatalogueItem& item = offered_[queue_[next_++]];
        // The catalogue's toolName becomes the shown name and its exe the file name that is
        // checked and installed; startDownload fills the temporary name.
        if (startDownload({row, item.toolName, {}, item.exe, item.version, sizeOf(item)}, item.location))
            return;
    }
}

bool UpdateRun::startDownload(Download download, const std::string& location)
{
    // The name is checked before any file is made; a refused product download (row -1) counts as
    // no failure and is only noted on the closing page.
    if (const auto refusal = checkToolName(download.toolName)) {
        if (download.row >= 0) {
            ++failed_;
            view_.setReceived(download.row, "Refused");
        }
        // oneLine keeps a name with line breaks to one line of the closing page.
        itemOutcomes_.push_back(download.shownName + " was refused: its file name \"" + oneLine(download.toolName)
                                + "\" is not allowed, as " + refusalReason(*refusal) + ".");
        (void)view_.showMessage(critical(refusalText(download.toolName, *refusal)));
        return false;
    }
    download.temporaryName = temporaryName(download.toolName);
    const auto target = platform::mapPath(appFile(download.temporaryName));
    // A path that mapPath cannot give is handled like a refusal, and no transfer starts.
    if (!target) {
        const std::string failure = "The application folder " + appFolder_ + " cannot be written.";
        if (download.row >= 0) {
            ++failed_;
            view_.setReceived(download.row, "Failed");
        }
        itemOutcomes_.push_back(download.shownName + " could not be downloaded: " + failure);
        (void)view_.showMessage(critical(failure));
        return false;
    }
    const double expected = download.expectedSize;
    // current_ is set before start because an FTP transfer can report its end from inside start,
    // and completeItem needs current_; expected is copied first since download is moved.
    current_ = std::move(download);
    downloader_.start(location, target->string(), expected);
    return true;
}

void UpdateRun::transferEnded(TransferOutcome outcome, const std::string& failure)
{
    // The downloader reports from inside its own handlers (or from inside
    // start for an FTP transfer): the item is finished from the event loop.
    QTimer::singleShot(0, this, [this, outcome, failure] { completeItem(outcome, failure); });
}

void UpdateRun::transferProgress(double bytesWritten)
{
    // A product download (row -1) updates neither a cell nor the bar.
    if (!current_ || current_->row < 0)
        return;
    view_.setReceived(current_->row, sizeText(bytesWritten));
    // Bytes beyond the expected size do not move the bar further; with no expected size every
    // written byte counts.
    showOverallProgress(std::min(bytesWritten, current_->expectedSize > 0 ? current_->expectedSize : bytesWritten));
}

void UpdateRun::showOverallProgress(double currentBytes)
{
    if (totalBytes_ <= 0) {
        const double items = static_cast<double>(queue_.size());
        // With no known sizes the bar counts items: 4 queued, next_ at 3 and one running gives 2
        // done, so 500 of 1000.
        const double done = static_cast<double>(next_ > 0 ? next_ - (current_ ? 1 : 0) : 0);
        view_.setOverallProgress(items > 0 ? int(done / items * kOverallScale) : 0, kOverallScale);
        return;
    }
    // Only installed items are in doneBytes_; 300 done plus 200 current of 1000 total shows 500 of
    // 1000.
    const double share = std::min((doneBytes_ + currentBytes) / totalBytes_, 1.0);
    view_.setOverallProgress(static_cast<int>(share * kOverallScale), kOverallScale);
}

void UpdateRun::completeItem(TransferOutcome outcome, const std::string& failure)
{
    // A report after stop, or with no transfer running, finds nothing to finish.
    if (!current_ || stopped_)
        return;
    // current_ is emptied first, so downloading() and transferProgress see no running transfer
    // from here on.
    const Download download = std::move(*current_);
    current_.reset();
    // The page shows the whole transfer before the transfer state goes.
    downloader_.showTransferProgress();
    view_.setTopmost(false);
    downloader_.CloseSocket();

    // The size is taken before installItem, which deletes the temporary file when it is not
    // installed.
    const double received = double(std::max<std::int64_t>(platform::FileLength(appFile(download.temporaryName)), 0));
    const std::optional<std::string> notInstalled = installItem(download, outcome, failure);
    if (!notInstalled) {
        ++installed_;
        recordInstalled(download);
        itemOutcomes_.push_back(download.shownName + " installed.");
        if (download.row >= 0) {
            view_.setReceived(download.row, sizeText(received));
            // A failed item's bytes never join doneBytes_, so the byte share then stays short of
            // the full scale.
            doneBytes_ += download.expectedSize > 0 ? std::min(received, download.expectedSize) : received;
        }
    } else {
        itemOutcomes_.push_back(download.shownName + " " + *notInstalled);
        if (download.row >= 0) {
            ++failed_;
            view_.setReceived(download.row, "Failed");
        }
    }
    downloader_.Reset();
    // A product download that was accepted moves the state to Completed when it ends, installed or
    // not.
    if (Text1_ == ProductState::Accepted)
        Text1_ = ProductState::Completed;

    // loopActive_ tells a queue item from a product download; the loop goes on only through a
    // posted startNextItem.
    if (loopActive_) {
        showOverallProgress(0);
        QTimer::singleShot(0, this, &UpdateRun::startNextItem);
    } else {
        // The product download, after the loop or from "check version".
        showClosingPage();
    }
}

std::optional<std::string> UpdateRun::installItem(const Download& download, TransferOutcome outcome,
                                                  const std::string& failure)
{
    const std::string temporary = appFile(download.temporaryName);
    const std::int64_t received = std::max<std::int64_t>(platform::FileLength(temporary), 0);
    // Installing needs a completed transfer and at least one byte on disk; anything else deletes
    // the temporary file.
    if (outcome == TransferOutcome::Completed && received >= 1) {
        if (const auto installFailure = installDownload(appFolder_, download.temporaryName, download.toolName)) {
            (void)view_.showMessage(critical(installFailure->text));
            return "could not be installed: " + oneLine(installFailure->text);
        }
        return std::nullopt;
    }
    (void)platform::DeleteFileA(temporary);
    if (outcome == TransferOutcome::Aborted)
        return "was not downloaded: the download was stopped.";
    // This message shows whenever nothing arrived, even when failure holds the downloader's own
    // text.
    if (received < 1)
        (void)view_.showMessage({UpdateMessage::Icon::Critical, UpdateMessage::Buttons::Ok,
                                 "Error connecting to internet", "Please check your proxy settings and try again!"});
    // The downloader's own failure text, flattened, comes before the generic reasons.
    if (!failure.empty())
        return "could not be downloaded: " + oneLine(failure);
    return received < 1 ? "could not be downloaded: nothing was received."
                        : "could not be downloaded: the transfer failed.";
}

void UpdateRun::recordInstalled(const Download& download)
{
    // Only tools already listed change, in place, as "version,toolName", and the whole inventory
    // is rewritten with CRLF line ends.
    const int entry = findInventoryEntry(List2_, download.toolName);
    if (entry < 0)
        return;  // the inventory gets no new entry
    List2_[std::size_t(entry)] = download.version + "," + download.toolName;
    std::string text;
    for (const std::string& line : List2_)
        text += line + "\r\n";
    // When the write fails, List2_ still holds the new entry in memory.
    if (platform::writeFileReplacing(appFile(kInventory), text) != platform::ReplaceResult::Written)
        (void)view_.showMessage(
            critical(appFile(kInventory) + " could not be written: " + platform::lastFileErrorText() + "."));
}

void UpdateRun::finishLoop()
{
    // loopActive_ goes false first, so a product download started below ends on the closing page
    // through completeItem instead of the loop.
    loopActive_ = false;
    showOverallProgress(0);
    // The product check runs once, after the last item; with nothing
    // downloaded there is nothing to check after.
    if (!queue_.empty()) {
        const platform::OwnFileRead read = platform::readOwnFile(appFile(kProductRecord), kMaxProductRecordBytes);
        const auto newer =
            findNewerProduct(read.status == platform::OwnReadStatus::Read ? read.content : "", ownVersion_);
        // When the product download started, completeItem shows the closing page once it ends.
        if (newer && offerNewerProduct(*newer))
            return;  // the closing page follows the product download
    }
    // A stop while the question was open leaves the page as it is.
    if (!stopped_)
        showClosingPage();
}

void UpdateRun::showClosingPage()
{
    std::string message = "Finished Updating Your Software";
    // failed_ counts catalogue rows against the queue size: one failure in three shows "1 of 3
    // updates could not be installed.".
    if (failed_ > 0)
        message += "\r\n" + std::to_string(failed_) + " of " + std::to_string(queue_.size())
            + " updates could not be installed.";
    for (const std::string& line : itemOutcomes_)
        message += "\r\n" + line;
    view_.setClosingMessage(message);
    view_.showPage(UpdatePage::Closing);
}

void UpdateRun::checkProductVersion()
{
    if (stopped_ || downloading())
        return;
    // Whatever keeps the file from being read counts as a file with no newer record.
    const platform::OwnFileRead read = platform::readOwnFile(appFile(kProductRecord), kMaxProductRecordBytes);
    const auto newer = findNewerProduct(read.status == platform::OwnReadStatus::Read ? read.content : "", ownVersion_);
    if (newer) {
        (void)offerNewerProduct(*newer);
        return;
    }
    if (installed_ > 0) {
        // What this run installed stays named; it is not "up-to-date" news.
        showClosingPage();
        return;
    }
    (void)view_.showMessage({UpdateMessage::Icon::Information, UpdateMessage::Buttons::Ok, std::string(kWindowTitle),
                             "There is no updates your software is up-to-date"});
    // endProgram stops the run before the view closes, so a posted step that still runs starts
    // nothing.
    endProgram();
}

bool UpdateRun::offerNewerProduct(const ProductRecord& record)
{
    const bool yes = view_.showMessage({UpdateMessage::Icon::Warning, UpdateMessage::Buttons::YesNo,
                                        std::string(kWindowTitle), newerProductQuestion(record.version, ownVersion_)});
    // A No, or a stop while the question was open, puts the product state back to Idle.
    if (!yes || stopped_) {
        Text1_ = ProductState::Idle;
        return false;
    }
    Text1_ = ProductState::Accepted;
    startProductDownload(record);
    // True when the download was accepted; an FTP transfer that ended inside start still holds
    // current_ until its posted completeItem runs.
    return current_.has_value();
}

void UpdateRun::startProductDownload(const ProductRecord& record)
{
    Download download;
    download.shownName = "The new version " + record.version.text();
    // As for a catalogue item's temporary name, the file is named by what
    // follows the first underscore ("nv_setup.exe" installs "setup.exe").
    download.toolName = toolNameOfTemporary(record.fileName);
    download.version = record.version.text();
    // A negative size becomes 0, which the progress code treats as an unknown size.
    download.expectedSize = static_cast<double>(std::max<long long>(numericValue(record.size), 0));
    // A refused name or unwritable folder puts the product state back to Idle.
    if (!startDownload(std::move(download), record.location))
        Text1_ = ProductState::Idle;
}

void UpdateRun::stop()
{
    // Only flags change: a running transfer is not touched, and its posted completeItem returns
    // early.
    stopped_ = true;
    loopActive_ = false;
}

void UpdateRun::endProgram()
{
    stop();
    view_.endProgram();
}

}  // namespace nvlive
