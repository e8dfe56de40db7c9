#pragma once
// The start-up call-outs of the scanner program: the work of the real-time
// protection and the other subsystems at their places in the start.

#include "scanner/protection/drive_guard.h"
#include "scanner/startup/startup_sequence.h"

#include <memory>

namespace platform {
class DeviceChanges;
}

class ProductCallouts : public startup::StartupCallouts {
public:
    ProductCallouts(startup::ScannerState& state, protection::DriveThreatView& driveThreats);
    ~ProductCallouts() override;

    // Device changes reach the drive guard's handler on the window thread.
    void hookDeviceChanges() override;
    // The USB drives present now are never cleaned.
    void recordDrives() override;

private:
    protection::DriveGuard driveGuard_;
    std::unique_ptr<platform::DeviceChanges> deviceChanges_;
};
