#pragma once
// The three scan modes (Quick, Smart, Custom) around the scan sources: the
// scan page they prepare, the order of their sources, Pause/Resume and
// Cancel, the elapsed-time clock, the status animation, opening the results
// and the values stored at the end of every mode.

#include "scanner/engine/folder_scans.h"
#include "scanner/engine/process_scan.h"
#include "scanner/engine/registry_scans.h"
#include "scanner/engine/scan_loop.h"

#include <string>
#include <string_view>

namespace engine {

enum class ScanMode { Quick, Smart, Custom };
enum class ScanPage { Main, Scan, Folder, Results };

// What the modes show besides the live display of the loop (ScanView). The
// main window implements it over its pages.
class ModeView {
public:
    virtual ~ModeView() = default;
    // The status line above the areas (language texts 203 and 215).
    virtual void setStatusLine(std::string_view text) = 0;
    // Shows the area rows of a mode, their counts at 0 and their markers at
    // the low end, and hides the others; the Custom Scan row takes the
    // place of the first.
    virtual void showAreaRows(ScanMode mode) = 0;
    // The status cell of an area: the threat picture or the clean one.
    virtual void setAreaStatus(ScanArea area, bool threats) = 0;
    // Frame 0 to 11 of the status animation in an area's status cell.
    virtual void showAnimationFrame(ScanArea area, int frame) = 0;
    virtual void setAnimationRunning(bool running) = 0;  // Timer5
    virtual void setClockRunning(bool running) = 0;      // tmrTime
    virtual void showElapsedTime(std::string_view text) = 0;
    // The navigation buttons but "Main Page": that one stays enabled, and
    // while a scan runs it leads back to the scan page (mainPageAction), so
    // a scan paused behind another page is always within reach.
    virtual void setNavigationEnabled(bool enabled) = 0;
    virtual void setPauseEnabled(bool enabled) = 0;
    // Pause shows "Resume" and the resume picture while paused.
    virtual void showPaused(bool paused) = 0;
    // The result page's "Delete selected file".
    virtual void setDeleteEnabled(bool enabled) = 0;
    virtual void setNowCheckingVisible(bool visible) = 0;  // Label1
    virtual void clearResultRows() = 0;
    virtual void showPage(ScanPage page) = 0;
    // "Folder to be scanned : " and the folder; the empty text hides it.
    virtual void showFolderToScan(std::string_view folder) = 0;
    // Brings the main window back from the notification area.
    virtual void showMainWindow() = 0;
    // The information panel of the main page.
    virtual void refreshInformation() = 0;
};

// The elapsed time of a scan: minutes, seconds and tenths.
class ElapsedClock {
public:
    void reset() { minutes_ = seconds_ = tenths_ = 0; }
    // One tenth more.
    void tick();
    // "10:05:3": minutes and tenths as plain numbers, seconds with two digits.
    std::string text() const;

private:
    int minutes_ = 0, seconds_ = 0, tenths_ = 0;
};

// The date and time that "last scan" stores, as the user's locale writes
// them.
std::string lastScanText();

class ScanModes {
public:
    ScanModes(ScanLoop& loop, ScanView& scanView, ModeView& view, ProcessScan& processes, FolderScans& folders,
              RegistryScans& registry);

    // The mode buttons. A mode asked for while one runs (or is paused) is
    // not started: the scan page of the running one comes back instead, so
    // that it can be resumed or cancelled.
    void quickScan();
    void smartScan();
    // Prepares the Custom Scan row and opens the folder page.
    void customScan();
    // "Start Scanning" on the folder page: scans the folder.
    void startScanning(std::string_view folder);
    // Text put into txtstart from outside: a folder to scan at once.
    void txtstart_Change(std::string_view text);

    void pauseResume();
    void cancel();
    // The "Main Page" button: the main page, or while a scan runs its scan
    // page, which stands in the main page's place until the scan ends.
    void mainPageAction();
    // The folder page's Cancel, and Cancel on the scan page.
    void returnToMainPage();
    // The program is ending: the running scan stops before its next entry
    // and its mode stores nothing and shows nothing more.
    void exitRequested();
    // A click on a label of the area rows: the results open only while
    // paused (a finished scan counts as paused) and when an area counts a
    // threat. True when they opened.
    bool areaLabelClick();

    // The window's timers, every 100 ms while they run.
    void tmrTime_Timer();
    void Timer5_Timer();

    bool running() const { return running_; }
    // Set by the scheduler around the scans it starts: no message then.
    bool scheduledRun = false;
    // The folder of the custom scan.
    std::string Text6;
    // The language text of a key of section "001" (status line texts).
    std::function<std::string(std::string_view key)> languageText;

    const ElapsedClock& clock() const { return clock_; }

private:
    void startMode(ScanMode mode);
    void modebody();
    // A mode has run its sources: store the values, run the end steps and
    // refresh the information panel, unless the program is ending.
    void finishMode();
    void setClock(bool running);
    void pointAnimation(ScanArea area) { animatedArea_ = area; }
    void storeValues();
    void endSteps();
    std::string text(std::string_view key) const;

    ScanLoop& loop_;
    ScanView& scanView_;
    ModeView& view_;
    ProcessScan& processes_;
    FolderScans& folders_;
    RegistryScans& registry_;
    bool running_ = false;
    bool exiting_ = false;
    bool clockRunning_ = false;
    ElapsedClock clock_;
    ScanArea animatedArea_ = ScanArea::SystemMemory;
    int frame_ = 0;  // not reset between modes
};

}  // namespace engine
