// norvaneserv.exe FOLDER: hands a folder to the running scanner of this user
// and application folder, which scans it at once; starts the scanner first
// when none runs. This is how the file manager's "Scan with Norvane Anti
// Malware" reaches the scanner, so a failure is also shown in a message box
// whenever there is a desktop to show it on. FOLDER is a POSIX path or a
// Windows path, and may follow "--". Exit status: see hand_over.h.

#include "scanner/app/hand_over.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kStartWaitMs = 20000;

// Without a desktop (a terminal over the network) the program must not
// make a window application, which would end for want of a display.
bool hasDesktop()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // The arguments are read before Qt sees them, and Qt gets none: it would
    // take a folder named "-reverse", "-platform" or "-style=x" for one of
    // its own options.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    int programNameOnly = 1;
    std::unique_ptr<QCoreApplication> app;
    if (hasDesktop())
        app = std::make_unique<QApplication>(programNameOnly, argv);
    else
        app = std::make_unique<QCoreApplication>(programNameOnly, argv);
    return handOver(arguments, kStartWaitMs);
}
