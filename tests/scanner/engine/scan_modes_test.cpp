/*
 * Tests the scan modes, which run the scan loop through its sources for quick, smart and custom
 * scans. The modes also drive the shown page, clock, animation, pause and cancel, and the values
 * stored when a scan ends. RecordingModeView records what the modes show, on top of the loop's
 * recording view. The fixture points the process root, Windows folder, application folder,
 * configuration folders and registry store into a temporary folder. Tests act through view pump
 * events during a scan to pause, cancel, exit or ask for another mode, then check the recorded
 * view state and stored settings.
 */
#include "scanner/engine/scan_modes.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_store.h"
#include "support/digest_text.h"
#include "support/scan_loop_fixture.h"
#include "support/scoped_environment.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using namespace engine;
using testing_support::hexDigest;
using testing_support::RecordingView;
using testing_support::ScopedEnvironment;
using testing_support::TempRegistry;

namespace {

// Records what the modes show, on top of the live display of the loop.
class RecordingModeView : public RecordingView, public ModeView {
public:
    void setStatusLine(std::string_view text) override { statusLine = text; }
    void showAreaRows(ScanMode mode) override { events.push_back("rows " + std::to_string(static_cast<int>(mode))); }
    void setAreaStatus(ScanArea area, bool threats) override { status[area] = threats; }
    void showAnimationFrame(ScanArea area, int frame) override { frames.emplace_back(area, frame); }
    void setAnimationRunning(bool running) override { animating = running; }
    void setClockRunning(bool running) override { clockRunning = running; }
    void showElapsedTime(std::string_view text) override { elapsed = text; }
    void setNavigationEnabled(bool enabled) override { navigation = enabled; }
    void setPauseEnabled(bool enabled) override { pauseEnabled = enabled; }
    void showPaused(bool paused) override { pauseCaption = paused ? "Resume" : "Pause"; }
    void setDeleteEnabled(bool) override {}
    void setNowCheckingVisible(bool) override {}
    void clearResultRows() override { rows.clear(); }
    void showPage(ScanPage shown) override { page = shown; }
    void showFolderToScan(std::string_view folder) override { folderToScan = folder; }
    void showMainWindow() override { events.push_back("main window"); }
    // Also runs onRefresh, so a test can check what was already stored when the panel was
    // refreshed.
    void refreshInformation() override
    {
        events.push_back("information");
        if (onRefresh)
            onRefresh();
    }

    // pauseCaption starts as "Pause" and showPaused(true) turns it to "Resume". navigation starts
    // enabled, so a mode is seen turning it off only if it calls setNavigationEnabled(false).
    std::string statusLine, elapsed, pauseCaption = "Pause", folderToScan;
    std::vector<std::string> events;
    std::map<ScanArea, bool> status;
    std::vector<std::pair<ScanArea, int>> frames;
    bool animating = false, clockRunning = false, navigation = true, pauseEnabled = false;
    ScanPage page = ScanPage::Main;
    std::function<void()> onRefresh;
};

// Each scan mode started over the folder C:\Data.
struct ModeStart {
    const char* mode;
    void (*start)(ScanModes& modes);
};
// The custom mode needs two calls: customScan opens the folder page and startScanning runs the
// scan over the folder.
const ModeStart kEveryMode[] = {
    {"quick", [](ScanModes& modes) { modes.quickScan(); }},
    {"smart", [](ScanModes& modes) { modes.smartScan(); }},
    {"custom",
     [](ScanModes& modes) {
         modes.customScan();
         modes.startScanning("C:\\Data");
     }},
};

class ScanModesTest : public testing_support::ScanLoopFixture<RecordingModeView> {
protected:
    // Members are built in declaration order, so the temporary registry and every environment
    // variable are in place before the scans and the modes that read them are built.
    ScanModesTest()
        : proc_("NORVANE_PROC_ROOT", (temp_.path() / "proc").string()), windir_("NORVANE_WINDIR", "C:\\Windows"),
          appDir_("NORVANE_APP_DIR", (temp_.path() / "app").string()),
          configHome_("XDG_CONFIG_HOME", (temp_.path() / "config").string()),
          configDirs_("XDG_CONFIG_DIRS", (temp_.path() / "xdg").string()),
          wine_("WINEPREFIX", (temp_.path() / "wine").string()), processes_(loop_, view_), folders_(loop_, view_),
          registry_(loop_, view_), modes_(loop_, view_, view_, processes_, folders_, registry_)
    {
        fs::create_directories(temp_.path() / "proc");
        // The lookup is offline in every test, so each mode gives the offline message unless it is
        // a scheduled run.
        lookup_.connected = false;
        // Texts come back as "text <key>", so the status line of a clean quick scan reads "text
        // 215".
        modes_.languageText = [](std::string_view key) { return "text " + std::string(key); };
    }

    void runValue(const std::string& name, const std::string& text)
    {
        // Writes a value under the machine Run key of the temporary registry. The ASSERT leaves
        // only this helper on failure, not the calling test.
        ASSERT_TRUE(shell::RegSetString(platform::HKEY_LOCAL_MACHINE,
                                        "Software\\Microsoft\\windows\\currentversion\\run", name, text));
    }

    TempRegistry registry_store_;
    ScopedEnvironment proc_, windir_, appDir_, configHome_, configDirs_, wine_;
    ProcessScan processes_;
    FolderScans folders_;
    RegistryScans registry_;
    ScanModes modes_;
};

}  // namespace

TEST(ElapsedClockTest, TenMinutesAndFivePointThreeSeconds)
{
    // Each tick is a tenth of a second, shown as m:ss:t. 6053 ticks are 605.3 s, which is 10
    // minutes and 5.3 seconds, shown as "10:05:3".
    ElapsedClock clock;
    EXPECT_EQ(clock.text(), "0:00:0");
    for (int i = 0; i < 6053; ++i)
        clock.tick();
    EXPECT_EQ(clock.text(), "10:05:3");
    clock.reset();
    EXPECT_EQ(clock.text(), "0:00:0");
}

TEST_F(ScanModesTest, CancelDuringTheFolderSearchStillListsTheRegistryAndStoresTheValues)
{
    // Two files sit in the Windows folder and a Run value names C:\run.exe. The hook cancels as
    // soon as the folder search shows a file loading. The search still runs to its end and the Run
    // value is listed in lower case, yet no file is scanned. The scan then ends on the main page
    // with the last scan time stored and Threats left at 4.
    temp_.write("Windows/a.exe", "a");
    temp_.write("Windows/b.exe", "b");
    temp_.write("run.exe", "run");
    runValue("run", "C:\\run.exe");
    ASSERT_TRUE(shell::writeSetting(shell::Setting::Threats, "4"));
    std::vector<std::string> runEntries;  // the class scan empties the list afterwards
    view_.onPump = [&](int) {
        if (view_.labels["Label1"].starts_with("Loading file : ") && !loop_.cancelRequested)
            modes_.cancel();
        if (!registry_.entryFiles.empty())
            runEntries = registry_.entryFiles;
    };

    modes_.smartScan();
    EXPECT_EQ(folders_.systemFolderFiles.size(), 2u);  // the search ran to its end
    EXPECT_EQ(runEntries, (std::vector<std::string>{"c:\\run.exe"}));
    EXPECT_EQ(loop_.counters.filesScanned, 0);
    EXPECT_EQ(view_.page, ScanPage::Main);
    EXPECT_TRUE(view_.navigation);
    EXPECT_FALSE(modes_.running());
    EXPECT_FALSE(shell::readSetting(shell::Setting::LastScan).empty());
    EXPECT_EQ(shell::readSetting(shell::Setting::Threats), "4");
}

TEST_F(ScanModesTest, ValuesTheStoreRefusesAtTheEndAreTold)
{
    // Writes to HKLM are refused here, so both values stored at the end fail. A second message,
    // after the offline one, names each value with its full key and reason.
    TempRegistry readOnly("HKLM");
    modes_.quickScan();
    ASSERT_EQ(view_.messages.size(), 2u);  // offline, then the values
    EXPECT_EQ(view_.messages[1],
              "Norvane Anti Malware Scanner: The scan's results were not saved:\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\norvane\\norvane anti malware scanner\\last scan could not be written: "
              "access denied.\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\norvane\\norvane anti malware scanner\\threats could not be written: "
              "access denied.");
}

TEST_F(ScanModesTest, AQuickScanThatFindsNothingShowsTheCleanPictureAndTheResultsStayClosed)
{
    // Navigation must stay off at every event of the scan.
    view_.onPump = [&](int) { EXPECT_FALSE(view_.navigation); };
    modes_.quickScan();
    EXPECT_EQ(view_.messages.size(), 1u);  // offline, told once
    // A clean quick scan ends with the system memory area marked clean, the clock stopped, the
    // pause button off and the loop left paused. The results stay closed because no threat was
    // counted, Threats is stored as "0", and the last event refreshes the information panel.
    EXPECT_EQ(view_.status[ScanArea::SystemMemory], false);
    EXPECT_EQ(view_.statusLine, "text 215");
    EXPECT_EQ(view_.page, ScanPage::Scan);
    EXPECT_FALSE(view_.clockRunning);
    EXPECT_FALSE(view_.pauseEnabled);
    EXPECT_TRUE(loop_.paused);
    EXPECT_FALSE(modes_.areaLabelClick());
    EXPECT_EQ(shell::readSetting(shell::Setting::Threats), "0");
    EXPECT_EQ(view_.events.back(), "information");
}

TEST_F(ScanModesTest, AScheduledRunOfflineShowsNoMessage)
{
    // A scheduled run suppresses the offline message.
    modes_.scheduledRun = true;
    modes_.quickScan();
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(ScanModesTest, TheResultsOpenOnlyWhilePausedWithAThreatCounted)
{
    // bad.exe matches the threat list. At the first event after a threat is counted, the hook
    // tries to open the results while running (refused), pauses and tries again (opened), then
    // resumes. A finished scan also counts as paused, so the results open once it ends.
    temp_.write("Data/bad.exe", "bad");
    temp_.write("Data/other.exe", "other");
    lists_.threatSigs.assign(hexDigest("bad"));
    bool triedWhileRunning = false;
    bool openedWhilePaused = false;
    view_.onPump = [&](int) {
        if (loop_.counters.folderThreats == 0 || triedWhileRunning)
            return;
        triedWhileRunning = true;
        EXPECT_FALSE(modes_.areaLabelClick());
        modes_.pauseResume();
        openedWhilePaused = modes_.areaLabelClick();
        modes_.pauseResume();
    };
    modes_.customScan();
    EXPECT_EQ(view_.page, ScanPage::Folder);
    modes_.startScanning("C:\\Data");
    EXPECT_TRUE(openedWhilePaused);
    EXPECT_EQ(loop_.view3.size(), 1u);
    EXPECT_EQ(view_.status[ScanArea::CustomScan], true);
    EXPECT_EQ(view_.folderToScan, "C:\\Data");
    EXPECT_TRUE(modes_.areaLabelClick());  // a finished scan counts as paused
    EXPECT_EQ(view_.page, ScanPage::Results);
}

TEST_F(ScanModesTest, PauseStopsTheClockAndResumeGoesOnFromTheSameTime)
{
    temp_.write("Data/a.exe", "a");
    bool done = false;
    // Runs once, at the first event while not paused. Two ticks give 0:00:2, the tick while paused
    // adds nothing, and the tick after resuming gives 0:00:3.
    view_.onPump = [&](int) {
        if (done || loop_.paused)
            return;
        done = true;
        modes_.tmrTime_Timer();
        modes_.tmrTime_Timer();
        modes_.pauseResume();
        EXPECT_EQ(view_.pauseCaption, "Resume");
        modes_.tmrTime_Timer();
        EXPECT_EQ(modes_.clock().text(), "0:00:2");
        modes_.pauseResume();
        modes_.tmrTime_Timer();
        EXPECT_EQ(modes_.clock().text(), "0:00:3");
    };
    modes_.customScan();
    modes_.startScanning("C:\\Data");
    EXPECT_EQ(view_.pauseCaption, "Pause");
    EXPECT_EQ(loop_.counters.filesScanned, 1);
}

TEST_F(ScanModesTest, TheAnimationRunsTwelveFramesInTheAreaOfTheRunningSource)
{
    modes_.customScan();
    // Frames 0 to 11 go to the custom scan's area; the thirteenth call starts again at frame 0.
    for (int i = 0; i < 13; ++i)
        modes_.Timer5_Timer();
    ASSERT_EQ(view_.frames.size(), 13u);
    EXPECT_EQ(view_.frames[11], std::make_pair(ScanArea::CustomScan, 11));
    EXPECT_EQ(view_.frames[12], std::make_pair(ScanArea::CustomScan, 0));
}

TEST_F(ScanModesTest, AFolderFromOutsideIsScannedAndAnEmptyTextDoesNothing)
{
    temp_.write("Data/a.exe", "a");
    // Text of only spaces starts nothing. A quoted path with spaces around it is trimmed and
    // unquoted, shown as the folder to scan, and scanned, with the main window shown both before
    // and after.
    modes_.txtstart_Change("   ");
    EXPECT_TRUE(view_.events.empty());
    modes_.txtstart_Change(" \"C:\\Data\" ");
    EXPECT_EQ(view_.folderToScan, "C:\\Data");
    EXPECT_EQ(loop_.counters.filesScanned, 1);
    EXPECT_EQ(view_.events.front(), "main window");
    EXPECT_EQ(view_.events.back(), "main window");
}

TEST_F(ScanModesTest, NoModeStartsInsideARunningOne)
{
    temp_.write("Data/a.exe", "a");
    int nestedStarts = 0;
    // Every event tries to start all three modes; none may change filesScanned, so the single file
    // is scanned once.
    view_.onPump = [&](int) {
        const int before = loop_.counters.filesScanned;
        modes_.quickScan();
        modes_.smartScan();
        modes_.startScanning("C:\\Data");
        nestedStarts += loop_.counters.filesScanned != before;
    };
    modes_.customScan();
    modes_.startScanning("C:\\Data");
    EXPECT_EQ(nestedStarts, 0);
    EXPECT_EQ(loop_.counters.filesScanned, 1);
}

TEST_F(ScanModesTest, EveryModeStartsWithPauseAfterACancel)
{
    temp_.write("Data/a.exe", "a");
    temp_.write("Data/b.exe", "b");
    for (const ModeStart& c : kEveryMode) {
        // First a custom scan is cancelled at its first event, which leaves the caption at Resume.
        // The mode under test must then show Pause at its first event while running.
        view_.onPump = [&](int) {
            if (!loop_.cancelRequested)
                modes_.cancel();
        };
        modes_.customScan();
        modes_.startScanning("C:\\Data");
        ASSERT_EQ(view_.pauseCaption, "Resume") << c.mode;  // Cancel went through Pause

        std::string captionWhileRunning;
        view_.onPump = [&](int) {
            if (modes_.running() && captionWhileRunning.empty())
                captionWhileRunning = view_.pauseCaption;
        };
        c.start(modes_);
        EXPECT_EQ(captionWhileRunning, "Pause") << c.mode;
    }
}

TEST_F(ScanModesTest, EveryModeRefreshesTheInformationPanelAtItsEnd)
{
    temp_.write("Data/a.exe", "a");
    // The three modes plus a folder given from outside through txtstart_Change.
    std::vector<ModeStart> cases(std::begin(kEveryMode), std::end(kEveryMode));
    cases.push_back({"folder from outside", [](ScanModes& modes) { modes.txtstart_Change("C:\\Data"); }});
    for (const ModeStart& c : cases) {
        view_.events.clear();
        bool storedBeforeRefresh = false;
        // LastScan is cleared before each run. The refresh hook reads it, so the value must be
        // stored before the panel's refresh.
        view_.onRefresh = [&] { storedBeforeRefresh = !shell::readSetting(shell::Setting::LastScan).empty(); };
        ASSERT_TRUE(shell::writeSetting(shell::Setting::LastScan, ""));
        c.start(modes_);
        auto last = std::find(view_.events.rbegin(), view_.events.rend(), "information");
        ASSERT_NE(last, view_.events.rend()) << c.mode;
        EXPECT_TRUE(storedBeforeRefresh) << c.mode;
    }
}

TEST_F(ScanModesTest, ExitDuringAScanStoresNothingOfIt)
{
    temp_.write("Data/a.exe", "a");
    temp_.write("Data/b.exe", "b");
    ASSERT_TRUE(shell::writeSetting(shell::Setting::Threats, "4"));
    // Asks to exit at the first event of the running scan. No file is scanned, LastScan stays
    // empty and Threats keeps 4.
    view_.onPump = [&](int) {
        if (modes_.running() && !loop_.cancelRequested)
            modes_.exitRequested();
    };
    modes_.customScan();
    modes_.startScanning("C:\\Data");
    EXPECT_TRUE(loop_.cancelRequested);
    EXPECT_EQ(loop_.counters.filesScanned, 0);
    EXPECT_EQ(shell::readSetting(shell::Setting::LastScan), "");
    EXPECT_EQ(shell::readSetting(shell::Setting::Threats), "4");
}

TEST_F(ScanModesTest, AScanAskedForWhileOneRunsOrIsPausedBringsItsPageBack)
{
    temp_.write("Data/a.exe", "a");
    temp_.write("Data/b.exe", "b");
    struct Case {
        const char* what;
        void (*ask)(ScanModes& modes);
    } cases[] = {
        {"Quick Scan", [](ScanModes& modes) { modes.quickScan(); }},
        {"Smart Scan", [](ScanModes& modes) { modes.smartScan(); }},
        {"Custom Scan", [](ScanModes& modes) { modes.customScan(); }},
        {"Main Page", [](ScanModes& modes) { modes.mainPageAction(); }},
    };
    for (const Case& c : cases) {
        bool asked = false;
        ScanPage pageAfter = ScanPage::Main;
        // Once per case, at the first event while running: pause, switch to the results page, ask
        // for the action and note the page, then resume. Each action must bring back the Scan page
        // without starting anything else, so the paused custom scan goes on through both files and
        // keeps its folder.
        view_.onPump = [&](int) {
            if (asked || !modes_.running())
                return;
            asked = true;
            modes_.pauseResume();
            view_.showPage(ScanPage::Results);
            c.ask(modes_);
            pageAfter = view_.page;
            modes_.pauseResume();
        };
        modes_.customScan();
        modes_.startScanning("C:\\Data");
        EXPECT_TRUE(asked) << c.what;
        EXPECT_EQ(pageAfter, ScanPage::Scan) << c.what;
        EXPECT_EQ(loop_.counters.filesScanned, 2) << c.what;  // the paused scan went on to its end
        EXPECT_EQ(view_.folderToScan, "C:\\Data") << c.what;
    }
    // Once it has ended, Main Page leads to the main page again.
    modes_.mainPageAction();
    EXPECT_EQ(view_.page, ScanPage::Main);
}
