#pragma once
// The work of the product's subsystems that the scanner's start-up calls
// out to, on the main window that start-up has built by then.

#include "scanner/startup/startup_sequence.h"

class MainWindow;
class SplashStartup;

class ProductCallouts : public startup::StartupCallouts {
public:
    // The start-up whose main window the call-outs work on; set before it runs.
    void setStartup(const SplashStartup& start) { start_ = &start; }

    // The registry settings malware tampers with, put back.
    void repairSystem() override;
    // sched, a missed scheduled scan, and the schedule timer Timer4.
    void loadSchedule() override;
    // The first pass of the process watch, and its timer Timer3.
    void runProcessWatch() override;

private:
    MainWindow& window() const;

    const SplashStartup* start_ = nullptr;
};
