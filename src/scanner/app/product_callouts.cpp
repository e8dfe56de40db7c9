#include "scanner/app/product_callouts.h"

#include "scanner/protection/system_repair.h"
#include "scanner/windows/main_window/main_window.h"

ProductCallouts::ProductCallouts(std::function<MainWindow*()> mainWindow) : mainWindow_(std::move(mainWindow)) {}

void ProductCallouts::repairSystem()
{
    protection::RepairSystemSettings();
}

void ProductCallouts::runProcessWatch()
{
    if (MainWindow* window = mainWindow_())
        window->startProcessWatch();
}
