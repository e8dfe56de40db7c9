#include "scanner/app/product_callouts.h"

#include "scanner/protection/system_repair.h"
#include "scanner/windows/main_window/main_window.h"
#include "scanner/windows/main_window/schedule_controller.h"
#include "scanner/windows/splash_startup.h"

MainWindow& ProductCallouts::window() const
{
    return *start_->mainWindow();
}

void ProductCallouts::repairSystem()
{
    protection::RepairSystemSettings();
}

void ProductCallouts::loadSchedule()
{
    // The window owns the controller and its timer.
    auto* schedule = new ScheduleController(window(), window().state());
    schedule->load();
}

void ProductCallouts::runProcessWatch()
{
    window().startProcessWatch();
}
