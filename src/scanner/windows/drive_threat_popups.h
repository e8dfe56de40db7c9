#pragma once
// The drive guard's announcements on the desktop: each drive threat opens
// the threat pop-up (Form9) without "Mark this file as safe", and what
// could not be done while handling it is said in a message box over the
// main window.

#include "scanner/protection/drive_guard.h"

class MainWindow;

class DriveThreatPopups : public protection::DriveThreatView {
public:
    explicit DriveThreatPopups(MainWindow& window) : window_(window) {}

    void showThreatPopup(const std::string& name, const std::string& digest, const std::string& path) override;
    void tellFailures(std::string_view text) override;

private:
    MainWindow& window_;
};
