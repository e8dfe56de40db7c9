#pragma once
// The work of the product's subsystems that the scanner's start-up calls
// out to, on the main window that start-up has built by then.

#include "scanner/startup/startup_sequence.h"

#include <memory>

class MainWindow;
class SplashStartup;
class DriveThreatPopups;
namespace platform {
class DeviceChanges;
}
namespace protection {
class DriveGuard;
}

class ProductCallouts : public startup::StartupCallouts {
public:
    ProductCallouts();
    ~ProductCallouts() override;

    // The start-up whose main window the call-outs work on; set before it runs.
    void setStartup(const SplashStartup& start) { start_ = &start; }

    // The registry settings malware tampers with, put back.
    void repairSystem() override;
    // Device changes reach the drive guard's handler on the window thread.
    void hookDeviceChanges() override;
    // sched, a missed scheduled scan, and the schedule timer Timer4.
    void loadSchedule() override;
    // The USB drives present now are never cleaned.
    void recordDrives() override;
    // The first pass of the process watch, and its timer Timer3.
    void runProcessWatch() override;

private:
    MainWindow& window() const;

    const SplashStartup* start_ = nullptr;
    std::unique_ptr<DriveThreatPopups> driveThreats_;
    std::unique_ptr<protection::DriveGuard> driveGuard_;
    std::unique_ptr<platform::DeviceChanges> deviceChanges_;
};
