#include "scanner/app/product_callouts.h"

#include "platform/device_changes.h"

ProductCallouts::ProductCallouts(startup::ScannerState& state, protection::DriveThreatView& driveThreats)
    : driveGuard_(state, driveThreats)
{
}

ProductCallouts::~ProductCallouts() = default;

void ProductCallouts::hookDeviceChanges()
{
    deviceChanges_ = std::make_unique<platform::DeviceChanges>();
    QObject::connect(deviceChanges_.get(), &platform::DeviceChanges::changed, deviceChanges_.get(),
                     [this] { driveGuard_.deviceChanged(); });
}

void ProductCallouts::recordDrives()
{
    driveGuard_.ListUsbDrives();
}
