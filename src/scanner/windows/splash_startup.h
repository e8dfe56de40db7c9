#pragma once
// The start-up order of the scanner on real windows: the splash Form8 while
// the lists load, then the main window Form6, which this object owns once
// the splash is gone.

#include "scanner/startup/startup_sequence.h"

#include <memory>

class MainWindow;
class SplashWindow;

class SplashStartup : public startup::SplashView {
public:
    SplashStartup(startup::ScannerState& state, startup::StartupCallouts& callouts);
    ~SplashStartup() override;

    // Runs the splash steps; the main window exists afterwards when the
    // result is StartResult::Running.
    [[nodiscard]] startup::StartResult run(bool silent);

    SplashWindow* splash() const { return splash_.get(); }
    MainWindow* mainWindow() const { return main_.get(); }

    void setTexts(const std::string& loading, const std::string& version) override;
    void setCopyrightEndYear(int year) override;
    void showSplash() override;
    void pump() override;
    void showFatalMessage(const std::string& title, const std::string& text) override;
    void buildMainWindow() override;
    void loadMainWindow() override;
    void showMainWindow(bool minimised) override;
    void closeSplash() override;

private:
    startup::ScannerState& state_;
    startup::StartupCallouts& callouts_;
    std::unique_ptr<SplashWindow> splash_;
    std::unique_ptr<MainWindow> main_;
};
