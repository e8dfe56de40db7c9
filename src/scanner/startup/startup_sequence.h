#pragma once
// The start-up order of the scanner: the splash steps that load the lists
// and the load steps of the main window. Work that belongs to other parts
// of the product is called out at its place through StartupCallouts; what
// is shown goes through the two views.
//
// The single-instance check comes first of all and lives with main(): a
// second start never reaches this sequence.

#include "scanner/startup/scanner_state.h"

#include <string>

namespace startup {

// Work of other subsystems that start-up runs at fixed places. The
// defaults do nothing, except the removal of last run's leftovers.
class StartupCallouts {
public:
    virtual ~StartupCallouts() = default;
    virtual void repairSystem() {}
    // Deletes "files.sig" and the pending-removal entry of the last run.
    virtual void removeLeftovers();
    virtual void hookDeviceChanges() {}
    virtual void loadSchedule() {}
    virtual void recordDrives() {}
    virtual void runProcessWatch() {}
};

class SplashView {
public:
    virtual ~SplashView() = default;
    virtual void setTexts(const std::string& loading, const std::string& version) = 0;
    virtual void setCopyrightEndYear(int year) = 0;
    // Centres the splash, disables input to it, starts its progress and shows it.
    virtual void showSplash() = 0;
    // Lets pending window events run while the lists are deciphered.
    virtual void pump() = 0;
    virtual void showFatalMessage(const std::string& title, const std::string& text) = 0;
    // Creates the main window, shown nowhere yet; it runs while another
    // thread loads the lists, so it neither reads the lists nor changes
    // anything outside the window (the start may still fail).
    virtual void buildMainWindow() = 0;
    // Runs the load steps (runMainWindowLoad) of the main window built before.
    virtual void loadMainWindow() = 0;
    // Shows the main window; minimised hides it to the notification area.
    virtual void showMainWindow(bool minimised) = 0;
    virtual void closeSplash() = 0;
};

class MainWindowLoadView {
public:
    virtual ~MainWindowLoadView() = default;
    // The window, about-page and folder-page texts of the current language.
    virtual void loadTexts() = 0;
    virtual void showMainPage() = 0;
    // Centred horizontally, a little above the middle vertically.
    virtual void placeWindow() = 0;
    virtual void updateInformation() = 0;
    // A message box with the warning icon: something the start could not
    // read, which the user should know.
    virtual void showWarning(std::string_view text) = 0;
};

enum class StartResult {
    Running,
    ListsUnusable,  // the message was shown; the program ends with a failure status
};

// Splash steps 2 to 15. silent: the command line was "s", the splash stays hidden.
[[nodiscard]] StartResult runSplash(SplashView& view, StartupCallouts& callouts, ScannerState& state, bool silent);

// The main window's load steps.
void runMainWindowLoad(MainWindowLoadView& view, StartupCallouts& callouts, ScannerState& state);

// True when a command line (the arguments after the program) marks a silent start.
bool isSilentStart(const std::string& commandLine);

}  // namespace startup
