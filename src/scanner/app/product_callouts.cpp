#include "scanner/app/product_callouts.h"

#include "platform/device_changes.h"
#include "scanner/protection/drive_guard.h"
#include "scanner/protection/system_repair.h"
#include "scanner/windows/drive_threat_popups.h"
#include "scanner/windows/main_window/main_window.h"

ProductCallouts::ProductCallouts(std::function<MainWindow*()> mainWindow) : mainWindow_(std::move(mainWindow)) {}

ProductCallouts::~ProductCallouts() = default;

void ProductCallouts::repairSystem()
{
    protection::RepairSystemSettings();
}

void ProductCallouts::hookDeviceChanges()
{
    MainWindow* window = mainWindow_();
    if (!window)
        return;
    driveThreats_ = std::make_unique<DriveThreatPopups>(*window);
    driveGuard_ = std::make_unique<protection::DriveGuard>(window->state(), *driveThreats_);
    deviceChanges_ = std::make_unique<platform::DeviceChanges>();
    QObject::connect(deviceChanges_.get(), &platform::DeviceChanges::changed, window,
                     [guard = driveGuard_.get()] { guard->deviceChanged(); });
}

void ProductCallouts::recordDrives()
{
    if (driveGuard_)
        driveGuard_->ListUsbDrives();
}

void ProductCallouts::runProcessWatch()
{
    if (MainWindow* window = mainWindow_())
        window->startProcessWatch();
}
