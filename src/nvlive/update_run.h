#pragma once
// One run of LiveUpdate on its window: the inventory of installed tools
// ("liveupdate.txt", fetched from the vendor when missing), the catalogue
// check, the user's selection and its totals, the download loop with the
// installation of each file, and the product version check ("cup.txt").
//
// The loop downloads the ticked items one after another: each into a
// temporary file of the application folder, installed once the transfer
// completed with at least one byte, and removed otherwise; the inventory
// changes only for a file that was installed. Every transfer ends its item
// exactly once, however it ends (HTTP or FTP, completed or failed), and
// the next item starts from the event loop, never inside the end of the
// last one. A name from the network that would leave the application
// folder, or replace one of its lists, is refused before anything is
// downloaded. An item that fails is marked failed and the loop goes on.
//
// The product version check runs once, after the last item, and the run
// ends on the closing page, which names every item installed and every
// item that failed and why. The program ends with "up-to-date" only from
// "check version" when nothing was installed.

#include "nvlive/catalogue.h"
#include "nvlive/download_view.h"
#include "nvlive/liveupdate_settings.h"
#include "nvlive/product_version.h"
#include "nvlive/update_run_view.h"

#include <QObject>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvlive {

class Downloader;

class UpdateRun : public QObject {
    Q_OBJECT

public:
    UpdateRun(UpdateRunView& view, Downloader& downloader, QObject* parent = nullptr);

    // Start-up: fetches the inventory when it is missing or shorter than 2
    // bytes (storing nothing when that fails), then reads it.
    void load();
    // "Start Checking for updates".
    void checkForUpdates();
    // An item of View1 was ticked or unticked; clicked.
    void setItemChecked(int index, bool checked);
    void itemClicked(int index);
    // "Start Downloading".
    void startDownloading();
    // "check version", and after every download.
    void checkProductVersion();
    // The download page: how the transfer ended (with what the downloader
    // told the user when it failed), and the bytes written so far.
    void transferEnded(TransferOutcome outcome, const std::string& failure = {});
    void transferProgress(double bytesWritten);
    // The program is ending: nothing more starts, and a fetch stops waiting.
    void stop();

    const std::vector<std::string>& inventory() const { return List2_; }
    const std::vector<CatalogueItem>& offered() const { return offered_; }
    int selectedCount() const { return SelectedCount_; }
    bool downloading() const { return loopActive_ || current_.has_value(); }

private:
    struct Download {
        int row = -1;           // row of View2; -1 for a product download
        std::string shownName;  // how the closing page names it
        std::string temporaryName;
        std::string toolName;
        std::string version;  // what the inventory records once it is installed
        double expectedSize = 0;
    };

    std::string appFile(std::string_view name) const;
    // A GET to the vendor server that lets window events run while it waits.
    std::optional<std::string> fetchFromVendor(std::string_view path, std::string& failure);
    void refreshSelection();
    void startNextItem();
    // Starts a download into a new temporary file; false when the name is refused.
    bool startDownload(Download download, const std::string& location);
    void completeItem(TransferOutcome outcome, const std::string& failure);
    // Installs a completed download; the reason when it failed.
    std::optional<std::string> installItem(const Download& download, TransferOutcome outcome,
                                           const std::string& failure);
    void recordInstalled(const Download& download);
    void showOverallProgress(double currentBytes);
    void finishLoop();
    // Asks about a newer product; true when its download started.
    bool offerNewerProduct(const ProductRecord& record);
    void startProductDownload(const ProductRecord& record);
    void showClosingPage();
    void endProgram();

    UpdateRunView& view_;
    Downloader& downloader_;
    std::string appFolder_;
    ProductVersion ownVersion_;

    std::vector<std::string> List2_;
    std::vector<CatalogueItem> offered_;
    std::vector<bool> checked_;
    int SelectedCount_ = 0;

    std::vector<std::size_t> queue_;  // the ticked items, in order
    std::size_t next_ = 0;
    bool loopActive_ = false;
    std::optional<Download> current_;
    double totalBytes_ = 0;
    double doneBytes_ = 0;
    int failed_ = 0;     // ticked items that were not installed
    int installed_ = 0;  // files installed in this run, the product's included
    // One line for each item, installed or not, for the closing page.
    std::vector<std::string> itemOutcomes_;

    enum class ProductState { Idle, Accepted, Completed };  // Text1: "0", "1", "2"
    ProductState Text1_ = ProductState::Idle;
    bool stopped_ = false;
};

// The location the clipboard offers at start-up: its trimmed text when it
// holds "ftp://" or "http://" and the settings let the clipboard be read.
std::optional<std::string> clipboardLocation(const LiveUpdateSettings& settings, std::string_view clipboardText);

// A size in KB as the selection shows it: rounded to two decimals, without
// trailing zeros ("3", "2.5", "0.98").
std::string roundedKilobytes(double bytes);

}  // namespace nvlive
