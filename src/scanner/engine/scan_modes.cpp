/*
 * Drives the Quick, Smart and Custom scan modes around the process, folder and registry scans.
 * Each mode prepares the scan page, runs its sources in a fixed order through the shared ScanLoop,
 * and marks each area from the loop's counters. It then stores the last-scan values and ends. A
 * Running guard keeps running_ set for the whole mode, so a mode button pressed while events are
 * pumped mid-scan only brings back the scan page. Pause, Cancel and exit act through the loop's
 * paused and cancelRequested flags, and the two window timers drive the elapsed clock and the
 * status animation.
 */
#include "scanner/engine/scan_modes.h"

#include "platform/dates.h"
#include "scanner/shell/settings.h"

#include <ctime>

namespace engine {

namespace {

// Frames 0 to 11; Timer5_Timer wraps the frame back to 0 after 11.
constexpr int kAnimationFrames = 12;
constexpr std::string_view kScanningText = "203";
constexpr std::string_view kCompletedText = "215";

// Sets a flag for the time it lives and clears it afterwards.
class Running {
public:
    // Sets the flag on construction and clears it on every exit from the scope, early returns
    // included; copying is deleted so only one object clears it.
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
};

}  // namespace

void ElapsedClock::tick()
{
    // Tenths run 0 to 9 and carry into seconds, and seconds carry into minutes at 60; minutes
    // never wrap. Example: 0:59:9 ticks to 1:00:0.
    if (++tenths_ > 9) {
        tenths_ = 0;
        if (++seconds_ == 60) {
            seconds_ = 0;
            ++minutes_;
        }
    }
}

std::string ElapsedClock::text() const
{
    // Only seconds are padded to two digits: 3 minutes, 5 seconds and 7 tenths give "3:05:7".
    const char tens = static_cast<char>('0' + seconds_ / 10);
    const char ones = static_cast<char>('0' + seconds_ % 10);
    return std::to_string(minutes_) + ":" + tens + ones + ":" + std::to_string(tenths_);
}

std::string lastScanText()
{
    return platform::shortDateTime(std::time(nullptr));
}

ScanModes::ScanModes(ScanLoop& loop, ScanView& scanView, ModeView& view, ProcessScan& processes, FolderScans& folders,
                     RegistryScans& registry)
    : loop_(loop), scanView_(scanView), view_(view), processes_(processes), folders_(folders), registry_(registry)
{
}

std::string ScanModes::text(std::string_view key) const
{
    // Without a languageText callback the status line gets the empty text.
    return languageText ? languageText(key) : std::string();
}

void ScanModes::setClock(bool running)
{
    // Keeps the flag that tmrTime_Timer checks in step with the window's timer, so a tick arriving
    // after a stop adds nothing.
    clockRunning_ = running;
    view_.setClockRunning(running);
}

void ScanModes::startMode(ScanMode mode)
{
    // Clears the loop's counters, result list and digests before anything is shown, so the area
    // rows start from 0; the registry's found records go with them.
    loop_.resetForMode();
    registry_.foundRecords.clear();
    view_.clearResultRows();
    view_.setDeleteEnabled(true);
    view_.setPauseEnabled(true);
    view_.showPaused(false);  // a Cancel of the last scan left it reading "Resume"
    view_.setNowCheckingVisible(true);
    view_.setStatusLine(text(kScanningText));
    view_.showFolderToScan({});

    pointAnimation(ScanArea::SystemMemory);
    view_.showAreaRows(mode);

    // The clock is reset and shown at 0:00:0 before it starts, so the last scan's time never
    // shows.
    view_.setAnimationRunning(true);
    clock_.reset();
    view_.showElapsedTime(clock_.text());
    setClock(true);

    view_.setNavigationEnabled(false);
    loop_.testConnection(scheduledRun);
    view_.showPage(ScanPage::Scan);
}

void ScanModes::quickScan()
{
    if (running_) {
        view_.showPage(ScanPage::Scan);
        return;
    }
    // running_ stays set until this function returns, through finishMode, so a mode button pressed
    // during the scan's pumped events only shows this page.
    Running running(running_);
    startMode(ScanMode::Quick);

    processes_.startsecuritycheck();
    view_.setAnimationRunning(false);
    view_.setAreaStatus(ScanArea::SystemMemory, loop_.counters.memThreats > 0);
    view_.setStatusLine(text(kCompletedText));
    finishMode();
}

void ScanModes::smartScan()
{
    if (running_) {
        view_.showPage(ScanPage::Scan);
        return;
    }
    Running running(running_);
    startMode(ScanMode::Smart);
    const ScanCounters& counts = loop_.counters;

    // Each area's status is set from its own counters as soon as its sources finish, in the order
    // memory, system files, registry.
    processes_.startsecuritycheck();
    view_.setAreaStatus(ScanArea::SystemMemory, counts.memThreats > 0);

    pointAnimation(ScanArea::SystemFiles);
    folders_.searchwindowspath();
    view_.setAreaStatus(ScanArea::SystemFiles, counts.folderThreats > 0);

    pointAnimation(ScanArea::SystemRegistry);
    registry_.searchprogramfilespath();
    registry_.searchprogramfilesinclsid();
    // Run entries and class registrations share the registry row, so their threat counts are
    // added.
    view_.setAreaStatus(ScanArea::SystemRegistry, counts.runThreats + counts.classThreats > 0);

    view_.setAnimationRunning(false);
    view_.setStatusLine(text(kCompletedText));
    setClock(false);
    finishMode();
}

void ScanModes::customScan()
{
    if (running_) {
        view_.showPage(ScanPage::Scan);
        return;
    }
    // Neither running_ nor startMode is touched here: only the result list, its digests and threat
    // records are cleared before the folder page opens; counters and pause state are reset later
    // in modebody.
    loop_.view3.clear();
    loop_.List7.clear();
    loop_.List3.clear();
    registry_.foundRecords.clear();
    view_.clearResultRows();
    view_.setDeleteEnabled(true);
    view_.setStatusLine(text(kScanningText));
    pointAnimation(ScanArea::CustomScan);
    clock_.reset();
    view_.showElapsedTime(clock_.text());
    view_.showAreaRows(ScanMode::Custom);
    view_.setAnimationRunning(true);
    view_.showPage(ScanPage::Folder);
    view_.refreshInformation();
}

void ScanModes::startScanning(std::string_view folder)
{
    if (running_)
        return;
    // The guard is set here, not in customScan, so leaving the folder page with Cancel never
    // counts as a running mode.
    Running running(running_);
    Text6 = folder;
    view_.showFolderToScan(Text6);
    view_.showPage(ScanPage::Scan);

    setClock(true);
    modebody();
    view_.setAnimationRunning(false);
}

void ScanModes::txtstart_Change(std::string_view text)
{
    // Text naming no folder, and any text while a scan runs, is ignored and the window stays as it
    // is.
    auto folder = folderFromTxtstart(text);
    if (!folder || running_)
        return;
    view_.showMainWindow();
    customScan();
    startScanning(*folder);
    view_.showMainWindow();
}

void ScanModes::modebody()
{
    view_.setPauseEnabled(true);
    view_.showPaused(false);
    view_.setNowCheckingVisible(true);
    view_.setNavigationEnabled(false);
    // The custom path never went through startMode, so counters, their display, cancel and pause
    // are reset here before the folder scan starts.
    loop_.counters = ScanCounters{};
    loop_.showZeroCounts();
    loop_.cancelRequested = false;
    loop_.paused = false;
    view_.showPage(ScanPage::Scan);

    folders_.customscan(Text6);
    view_.setAnimationRunning(false);
    view_.setAreaStatus(ScanArea::CustomScan, loop_.counters.folderThreats > 0);
    view_.setStatusLine(text(kCompletedText));
    finishMode();
}

void ScanModes::finishMode()
{
    // An interrupted scan of an ending program leaves no trace: its "last
    // scan" would claim a scan that never finished.
    if (!exiting_)
        storeValues();
    // endSteps runs even while exiting, so the clock stops and loop_.paused is set.
    endSteps();
    // Every mode, the custom scan too, shows its "last scan" on the main page.
    if (!exiting_)
        view_.refreshInformation();
}

void ScanModes::storeValues()
{
    // Each threat is counted once, when the threat handler (virus) takes
    // it, as the real-time detectors count theirs; adding the mode's
    // threats again here would count every one twice. The total is written
    // back as a number, so a missing value becomes "0".
    const long long threats = shell::readSettingNumber(shell::Setting::Threats);
    std::string failures;
    // Both settings are written before either failure is looked at, since the braced list
    // evaluates both calls; each failure adds one line of its own text.
    for (auto failure : {shell::storeSetting(shell::Setting::LastScan, lastScanText()),
                         shell::storeSetting(shell::Setting::Threats, std::to_string(threats))}) {
        if (failure)
            failures += "\n" + failure->text();
    }
    // Nobody may be there to close a message after a scheduled scan: it
    // would hold up the shutdown that may follow.
    if (!failures.empty() && !scheduledRun)
        scanView_.showMessage("Norvane Anti Malware Scanner", "The scan's results were not saved:" + failures);
}

void ScanModes::endSteps()
{
    setClock(false);
    view_.setNavigationEnabled(true);
    view_.setNowCheckingVisible(false);
    view_.setPauseEnabled(false);
    // A finished mode is left with paused set, which areaLabelClick reads as "may open the
    // results".
    loop_.paused = true;
}

void ScanModes::pauseResume()
{
    // Each call flips the loop's paused flag, which the hashing threads also read, and the clock
    // and the Pause button with it.
    if (!loop_.paused) {
        loop_.paused = true;
        view_.showPaused(true);
        setClock(false);
    } else {
        setClock(true);
        loop_.paused = false;
        view_.showPaused(false);
    }
    scanView_.pump();
    scanView_.pump();
}

void ScanModes::cancel()
{
    // Once the mode has ended there is nothing to cancel: toggling the
    // pause then would set the clock running on an idle page.
    if (running_) {
        // The cancel request is set first; the toggle then resumes a paused scan, or pauses a
        // running one and stops its clock.
        loop_.cancelRequested = true;
        pauseResume();
    }
    returnToMainPage();
}

void ScanModes::mainPageAction()
{
    if (running_) {
        view_.showPage(ScanPage::Scan);
        return;
    }
    returnToMainPage();
}

void ScanModes::exitRequested()
{
    // Only flags are set; the running mode still ends through finishMode, which then skips storing
    // and the information panel.
    exiting_ = true;
    loop_.cancelRequested = true;
}

void ScanModes::returnToMainPage()
{
    clock_.reset();
    view_.showElapsedTime(clock_.text());
    view_.showPage(ScanPage::Main);
    view_.showFolderToScan({});
    view_.setNavigationEnabled(true);
}

bool ScanModes::areaLabelClick()
{
    const ScanCounters& c = loop_.counters;
    const bool anyThreat = c.memThreats > 0 || c.folderThreats > 0 || c.runThreats + c.classThreats > 0;
    // Example: a finished scan with one folder threat has paused set by endSteps, so the click
    // opens the results; while a scan runs unpaused it returns false.
    if (!anyThreat || !loop_.paused)
        return false;
    view_.showPage(ScanPage::Results);
    return true;
}

void ScanModes::tmrTime_Timer()
{
    // Each call adds one tenth, so ten calls add one second.
    if (!clockRunning_)
        return;
    clock_.tick();
    view_.showElapsedTime(clock_.text());
}

void ScanModes::Timer5_Timer()
{
    view_.showAnimationFrame(animatedArea_, frame_);
    // Frames continue from where the last mode left them, in the area last named by
    // pointAnimation.
    frame_ = (frame_ + 1) % kAnimationFrames;
}

}  // namespace engine
