/*
 * Carries out startup steps against the main window, reached through start_. hookDeviceChanges
 * builds the popups, the drive guard and the device watcher, then routes every device change to
 * the guard. recordDrives dereferences driveGuard_, so hookDeviceChanges must run before it.
 */
#include "scanner/app/product_callouts.h"

#include "platform/device_changes.h"
#include "scanner/protection/drive_guard.h"
#include "scanner/protection/system_repair.h"
#include "scanner/windows/drive_threat_popups.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/schedule_controller.h"
#include "scanner/windows/splash_startup.h"

ProductCallouts::ProductCallouts() = default;

ProductCallouts::~ProductCallouts() = default;

MainWindow& ProductCallouts::window() const
{
    return *start_->mainWindow();
}

void ProductCallouts::repairSystem()
{
    protection::RepairSystemSettings();
}

void ProductCallouts::hookDeviceChanges()
{
    // The popups are made first because the drive guard is built from them.
    driveThreats_ = std::make_unique<DriveThreatPopups>(window());
    driveGuard_ = std::make_unique<protection::DriveGuard>(window().state(), *driveThreats_);
    deviceChanges_ = std::make_unique<platform::DeviceChanges>();
    // The window is the connection's context object, so the connection ends if the window is
    // destroyed. The guard pointer is captured as a raw pointer owned by driveGuard_.
    QObject::connect(deviceChanges_.get(), &platform::DeviceChanges::changed, &window(),
                     [guard = driveGuard_.get()] { guard->deviceChanged(); });
}

void ProductCallouts::loadSchedule()
{
    // The window owns the controller and its timer.
    auto* schedule = new ScheduleController(window(), window().state());
    schedule->load();
}

void ProductCallouts::recordDrives()
{
    driveGuard_->ListUsbDrives();
}

void ProductCallouts::runProcessWatch()
{
    window().startProcessWatch();
}
