#pragma once
// The start-up call-outs of the scanner program: the work of the other
// subsystems that the start-up order runs at its places, on the main
// window once it exists.

#include "scanner/startup/startup_sequence.h"

#include <functional>

class MainWindow;

class ProductCallouts : public startup::StartupCallouts {
public:
    // mainWindow: the main window, once it is built (nullptr before).
    explicit ProductCallouts(std::function<MainWindow*()> mainWindow);

    void repairSystem() override;
    void runProcessWatch() override;

private:
    std::function<MainWindow*()> mainWindow_;
};
