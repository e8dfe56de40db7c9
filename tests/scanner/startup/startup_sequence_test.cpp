// The start-up order of the scanner, driven without windows: recording
// views and call-outs note every step in one log.

#include "platform/dates.h"
#include "platform/files.h"
#include "scanner/shell/settings.h"
#include "scanner/shell/settings_store.h"
#include "scanner/startup/information_panel.h"
#include "scanner/startup/startup_sequence.h"
#include "scanner/startup/window_texts.h"
#include "support/delivered_app_folder.h"
#include "support/file_contents.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace startup;
using testing_support::DeliveredAppFolder;
using testing_support::TempRegistry;

namespace {

using Log = std::vector<std::string>;

// Logs each call-out by name and does nothing else, except removeLeftovers, which also runs the
// base step. LeftoversOfTheLastRunGo relies on that base step to check its real effect on files
// and the registry.
class RecordingCallouts : public StartupCallouts {
public:
    explicit RecordingCallouts(Log& log) : log_(log) {}
    void repairSystem() override { log_.push_back("repairSystem"); }
    void removeLeftovers() override
    {
        log_.push_back("removeLeftovers");
        StartupCallouts::removeLeftovers();
    }
    void hookDeviceChanges() override { log_.push_back("hookDeviceChanges"); }
    void loadSchedule() override { log_.push_back("loadSchedule"); }
    void recordDrives() override { log_.push_back("recordDrives"); }
    void runProcessWatch() override { log_.push_back("runProcessWatch"); }

private:
    Log& log_;
};

// Logs the main window's load steps. A warning's text goes into the log entry, so its wording and
// its place in the order are checked together.
class RecordingLoadView : public MainWindowLoadView {
public:
    explicit RecordingLoadView(Log& log) : log_(log) {}
    void loadTexts() override { log_.push_back("loadTexts"); }
    void showMainPage() override { log_.push_back("showMainPage"); }
    void placeWindow() override { log_.push_back("placeWindow"); }
    void updateInformation() override { log_.push_back("updateInformation"); }
    void showWarning(std::string_view text) override { log_.push_back("showWarning " + std::string(text)); }

private:
    Log& log_;
};

// The splash; loading the main window runs its load steps with the same log.
class RecordingSplash : public SplashView {
public:
    RecordingSplash(Log& log, StartupCallouts& callouts, ScannerState& state)
        : log_(log), callouts_(callouts), state_(state)
    {
    }
    void setTexts(const std::string& loading, const std::string& version) override
    {
        log_.push_back("setTexts");
        loading_ = loading;
        version_ = version;
    }
    void setCopyrightEndYear(int) override { log_.push_back("setCopyrightEndYear"); }
    void showSplash() override { log_.push_back("showSplash"); }
    // Pumps are only counted, never logged, so the expected logs stay the same however often the
    // splash yields.
    void pump() override { ++pumps_; }
    void showFatalMessage(const std::string& title, const std::string& text) override
    {
        log_.push_back("showFatalMessage");
        title_ = title;
        text_ = text;
    }
    void buildMainWindow() override { log_.push_back("buildMainWindow"); }
    // Runs the real main-window load with its own recording view, so the load steps land in the
    // log right after loadMainWindow. They use the same callouts and state that runSplash
    // received.
    void loadMainWindow() override
    {
        log_.push_back("loadMainWindow");
        RecordingLoadView view(log_);
        runMainWindowLoad(view, callouts_, state_);
    }
    void showMainWindow(bool minimised) override
    {
        log_.push_back(minimised ? "showMainWindow minimised" : "showMainWindow");
    }
    void closeSplash() override { log_.push_back("closeSplash"); }

    // Kept so that tests can check the texts and the fatal message the start-up sequence handed to
    // the splash.
    std::string loading_, version_, title_, text_;
    int pumps_ = 0;

private:
    Log& log_;
    StartupCallouts& callouts_;
    ScannerState& state_;
};

// Each test gets a temporary registry and an application folder as delivered. log_ is declared
// before callouts_, so it exists when callouts_ binds to it.
class StartupTest : public ::testing::Test {
protected:
    // Builds a fresh recording splash over the fixture's log, callouts and state, and copies the
    // splash texts out before the splash is destroyed at the end of this call.
    StartResult start(bool silent = false)
    {
        RecordingSplash splash(log_, callouts_, state_);
        StartResult result = runSplash(splash, callouts_, state_, silent);
        loading_ = splash.loading_;
        version_ = splash.version_;
        return result;
    }

    TempRegistry registry_;
    DeliveredAppFolder app_;
    Log log_;
    RecordingCallouts callouts_{log_};
    ScannerState state_;
    std::string loading_, version_;
};

const Log kFullStart{
    "setTexts",       "repairSystem",    "setCopyrightEndYear", "showSplash",        "buildMainWindow",
    "loadMainWindow", "removeLeftovers", "hookDeviceChanges",   "loadTexts",         "loadSchedule",
    "recordDrives",   "showMainPage",    "placeWindow",         "updateInformation", "runProcessWatch",
    "showMainWindow", "closeSplash",
};

}  // namespace

TEST_F(StartupTest, RunsEveryStepInOrder)
{
    // Both flags start false so that the run is seen to set them; with nothing stored, no
    // scheduled run is set.
    state_.protectionOn = false;
    state_.isOnline = false;
    ASSERT_EQ(start(), StartResult::Running);
    EXPECT_EQ(log_, kFullStart);
    EXPECT_FALSE(state_.lists.cleanSigs.empty());
    EXPECT_FALSE(state_.lists.threatSigs.empty());
    EXPECT_TRUE(state_.protectionOn);
    EXPECT_TRUE(state_.isOnline);
    EXPECT_EQ(state_.scheduledRun, 0);
}

TEST_F(StartupTest, ASafeListPastItsCapIsToldOnceTheWindowHasLoaded)
{
    std::ofstream(app_.path() / "safe.sig") << "d41d8cd98f00b204e9800998ecf8427e\r\n";
    // resize_file pads the file with zero bytes after the written line, until it is one byte past
    // the safe list's cap.
    fs::resize_file(app_.path() / "safe.sig", engine::kMaxSafeListBytes + 1);
    ASSERT_EQ(start(), StartResult::Running);
    EXPECT_TRUE(state_.lists.safeSigs.empty());
    Log expected = kFullStart;
    // The warning is expected right after runProcessWatch, that is, once the main window has
    // loaded and before it is shown. The safe list stays empty for the run.
    expected.insert(std::find(expected.begin(), expected.end(), "runProcessWatch") + 1,
                    "showWarning " + platform::applicationFolder()
                        + "\\safe.sig was not read: it is larger than 64 MB. Files marked as safe are not known as "
                          "safe in this run.");
    EXPECT_EQ(log_, expected);
}

TEST_F(StartupTest, ListFilesKeepTheirBytes)
{
    // Start-up must not rewrite the list files it loads: both keep their exact bytes.
    std::string clean = testing_support::contentOf(app_.path() / "data.sig");
    std::string threat = testing_support::contentOf(app_.path() / "data2.sig");
    ASSERT_EQ(start(), StartResult::Running);
    EXPECT_EQ(testing_support::contentOf(app_.path() / "data.sig"), clean);
    EXPECT_EQ(testing_support::contentOf(app_.path() / "data2.sig"), threat);
}

TEST_F(StartupTest, SplashShowsEnglishTextsOnAFreshStore)
{
    ASSERT_EQ(start(), StartResult::Running);
    // With no language stored, the splash texts come out in English.
    EXPECT_EQ(loading_, "Loading Anti Virus Engine please wait....");
    EXPECT_EQ(version_, "Version : 1.0.0");
}

TEST_F(StartupTest, SilentStartNeverShowsTheSplash)
{
    ASSERT_EQ(start(true), StartResult::Running);
    // The silent start differs from kFullStart only in the missing showSplash; closeSplash still
    // runs at the end.
    const Log expected{
        "setTexts",          "repairSystem",    "setCopyrightEndYear", "buildMainWindow",
        "loadMainWindow",    "removeLeftovers", "hookDeviceChanges",   "loadTexts",
        "loadSchedule",      "recordDrives",    "showMainPage",        "placeWindow",
        "updateInformation", "runProcessWatch", "showMainWindow",      "closeSplash",
    };
    EXPECT_EQ(log_, expected);
}

TEST_F(StartupTest, StartWithTheSessionStartsInTheNotificationArea)
{
    ASSERT_TRUE(shell::writeSetting(shell::Setting::StartWithWindows, "1"));
    ASSERT_EQ(start(), StartResult::Running);
    // With start with Windows stored as "1", the main window is shown minimised as the step just
    // before closeSplash.
    EXPECT_EQ(log_.at(log_.size() - 2), "showMainWindow minimised");
}

TEST_F(StartupTest, UnusableListsShowTheEnglishMessageAndStop)
{
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& app);
    } cases[] = {
        {"threat list missing", [](const fs::path& app) { fs::remove(app / "data2.sig"); }},
        {"clean list missing", [](const fs::path& app) { fs::remove(app / "data.sig"); }},
        {"threat list not enciphered with the password",
         [](const fs::path& app) {
             // A language file is not an enciphered list, so deciphering it as the threat list
             // fails.
             fs::copy_file(app / "lang" / "english.ini", app / "data2.sig", fs::copy_options::overwrite_existing);
         }},
    };
    // The message is English whatever the language setting says.
    ASSERT_TRUE(shell::writeSetting(shell::Setting::Language, "Italy.ini"));
    // Each case spoils one list file in its own fresh application folder and state, while reusing
    // the fixture's log and callouts.
    for (const Case& c : cases) {
        DeliveredAppFolder app;
        c.spoil(app.path());
        log_.clear();
        ScannerState state;
        RecordingSplash splash(log_, callouts_, state);
        EXPECT_EQ(runSplash(splash, callouts_, state, false), StartResult::ListsUnusable) << c.what;
        // The fatal message is the last step, and none of the main-window steps ran.
        EXPECT_EQ(log_.back(), "showFatalMessage") << c.what;
        for (const char* step : {"loadMainWindow", "removeLeftovers", "hookDeviceChanges", "showMainWindow"})
            EXPECT_EQ(std::count(log_.begin(), log_.end(), step), 0) << c.what << ": " << step;
        EXPECT_EQ(splash.title_, "Norvane Anti Malware Scanner") << c.what;
        EXPECT_EQ(splash.text_,
                  "Norvane Anti Malware could not load its virus database.\r"
                  "Please try running Norvane Anti Malware From Program Files")
            << c.what;
    }
}

TEST_F(StartupTest, LeftoversOfTheLastRunGo)
{
    // A files.sig naming a file and a pending RunServicesOnce value stand in for what the last run
    // left behind. Start-up removes both.
    std::ofstream(app_.path() / "files.sig") << "C:\\old.exe\r\n";
    constexpr std::string_view kPending = "software\\microsoft\\windows\\currentversion\\RunServicesOnce";
    ASSERT_TRUE(shell::RegSetString(platform::HKEY_LOCAL_MACHINE, kPending, "norvaneserv", "x"));
    ASSERT_EQ(start(), StartResult::Running);
    EXPECT_FALSE(fs::exists(app_.path() / "files.sig"));
    std::string text;
    EXPECT_FALSE(shell::RegGetString(platform::HKEY_LOCAL_MACHINE, kPending, "norvaneserv", text));
}

TEST(SilentStart, OnlyTheMarkSAlone)
{
    struct Case {
        const char* commandLine;
        bool silent;
    } cases[] = {{"s", true}, {" S ", true}, {"", false}, {"ss", false}, {"s x", false}, {"-s", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isSilentStart(c.commandLine), c.silent) << '"' << c.commandLine << '"';
}

TEST(InformationPanel, FreshStore)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    // With an empty store the panel shows the first-scan text and a threat count of 0 after a
    // double space. The last update is empty, and lastUpdateAtStart turns that into a dash. The
    // database line carries a value after its label.
    InformationPanel panel = informationPanel("english.ini");
    EXPECT_EQ(panel.lastScan, "First Time Scan");
    EXPECT_EQ(panel.threats, "Threat Found  0");
    EXPECT_EQ(panel.lastUpdate, "");
    EXPECT_EQ(lastUpdateAtStart(panel.lastUpdate), "-");
    EXPECT_TRUE(panel.database.starts_with("Virus database version : "));
    EXPECT_GT(panel.database.size(), std::string_view("Virus database version : ").size());
}

TEST(InformationPanel, StoredValues)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    ASSERT_TRUE(shell::writeSetting(shell::Setting::LastScan, "12/12/2026 10:00:00"));
    ASSERT_TRUE(shell::writeSetting(shell::Setting::Threats, "7"));
    ASSERT_TRUE(shell::writeSetting(shell::Setting::LastUpdate, "01-12-2026"));
    // Stored values are shown as they are, with the threat count after the same label.
    InformationPanel panel = informationPanel("english.ini");
    EXPECT_EQ(panel.lastScan, "12/12/2026 10:00:00");
    EXPECT_EQ(panel.threats, "Threat Found  7");
    EXPECT_EQ(lastUpdateAtStart(panel.lastUpdate), "01-12-2026");
}

TEST(InformationPanel, DatabaseDateInTheUsersShortDateFormat)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    // The 4th of March: day and month tell the formats apart.
    std::tm march{};
    march.tm_year = 2026 - 1900;
    march.tm_mon = 2;
    march.tm_mday = 4;
    march.tm_hour = 5;
    march.tm_min = 6;
    march.tm_sec = 7;
    // A tm_isdst of -1 lets mktime decide whether daylight saving applies, so the time set on the
    // file is the local time written here.
    march.tm_isdst = -1;
    const std::time_t when = std::mktime(&march);
    // The clean list's write time is shown as the database's version, through shortDateTime. The
    // second check ties that format to shortDate followed by a blank.
    fs::last_write_time(app.path() / "data.sig",
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
    EXPECT_EQ(informationPanel("english.ini").database, "Virus database version : " + platform::shortDateTime(when));
    EXPECT_TRUE(platform::shortDateTime(when).starts_with(platform::shortDate(when) + ' '));
}

TEST(WindowTexts, LoadersComposeTheirCaptions)
{
    DeliveredAppFolder app;
    auto find = [](const std::vector<Caption>& captions, std::string_view control, int index = -1) {
        for (const Caption& caption : captions) {
            if (caption.control == control && caption.index == index)
                return caption.text;
        }
        return std::string("<none>");
    };
    std::vector<Caption> window = mainWindowCaptions("english.ini", shell::WindowLoader, 0);
    EXPECT_EQ(find(window, "FreeLink8"), "Main Page");
    EXPECT_EQ(find(window, "Label21"), "Version : 1.0.0");
    EXPECT_EQ(find(window, "Label13"),
              "Norvane Anti Malware Scanner protects your computer against viruses, spyware and other malware.");
    EXPECT_EQ(find(window, "a5"), "About Norvane Anti Malware Scanner");
    EXPECT_EQ(find(window, "Option1", 2), "Leave threat file.");
    EXPECT_EQ(find(window, "Label49"), "<none>");  // the about loader's

    std::vector<Caption> about = mainWindowCaptions("english.ini", shell::AboutLoader, 0);
    EXPECT_EQ(find(about, "Label49"), "Copyright:");
    EXPECT_EQ(find(about, "Label50"), "Version : ");

    // A file without the description key leaves the product name alone.
    std::ofstream(app.path() / "lang" / "bare.ini") << "[001]\r\n004=Start\r\n";
    std::vector<Caption> bare = mainWindowCaptions("bare.ini", shell::WindowLoader, 0);
    // Without the description key, Label13 keeps only the product name with a trailing blank. A
    // key missing from the file gives an empty caption rather than the English one.
    EXPECT_EQ(find(bare, "Label13"), "Norvane Anti Malware Scanner ");
    EXPECT_EQ(find(bare, "FreeLink8"), "Start");
    EXPECT_EQ(find(bare, "FreeLink7"), "");
}

TEST(WindowTexts, CountCaptionsShowTheStoredCounts)
{
    TempRegistry registry;
    DeliveredAppFolder app;
    ASSERT_TRUE(shell::writeSetting(shell::Setting::Threats, "7"));
    // The last argument is the count of files scanned; the threat count comes from the store.
    std::vector<Caption> window = mainWindowCaptions("english.ini", shell::WindowLoader, 12);
    auto text = [&](std::string_view control) {
        auto found = std::find_if(window.begin(), window.end(),
                                  [&](const Caption& caption) { return caption.control == control; });
        return found == window.end() ? std::string("<none>") : found->text;
    };
    EXPECT_EQ(text("Label20"), "Threat Found  7");
    EXPECT_EQ(text("Label11"), "Files scanned : 12");
}
