#pragma once
// The start-up call-outs of the scanner program: the work of the other
// subsystems that the start-up order runs at its places, on the main
// window once it exists.

#include "scanner/startup/startup_sequence.h"

#include <functional>
#include <memory>

class MainWindow;
class DriveThreatPopups;
namespace platform {
class DeviceChanges;
}
namespace protection {
class DriveGuard;
}

class ProductCallouts : public startup::StartupCallouts {
public:
    // mainWindow: the main window, once it is built (nullptr before).
    explicit ProductCallouts(std::function<MainWindow*()> mainWindow);
    ~ProductCallouts() override;

    void repairSystem() override;
    // Device changes reach the drive guard's handler on the window thread.
    void hookDeviceChanges() override;
    // The USB drives present now are never cleaned.
    void recordDrives() override;
    void runProcessWatch() override;

private:
    std::function<MainWindow*()> mainWindow_;
    std::unique_ptr<DriveThreatPopups> driveThreats_;
    std::unique_ptr<protection::DriveGuard> driveGuard_;
    std::unique_ptr<platform::DeviceChanges> deviceChanges_;
};
