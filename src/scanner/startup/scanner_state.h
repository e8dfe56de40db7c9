#pragma once
// The process-wide state that start-up fills and the running scanner
// shares: the list texts and the flags every subsystem reads.

#include "platform/session.h"
#include "scanner/datafiles/list_cache.h"
#include "scanner/engine/signature_lists.h"

#include <memory>

namespace startup {

struct ScannerState {
    engine::SignatureLists lists;
    // The cache of the list indexes the lists are loaded through; none: the
    // lists are always deciphered. Entries still being written are finished
    // before the state ends.
    std::unique_ptr<datafiles::ListCache> listCache;
    // The user's session, which the reboot prompt restarts; the program sets
    // the system's. None: session requests are refused.
    std::unique_ptr<platform::SessionControl> session;
    bool protectionOn = true;    // auto-protection of the drive guard and the process watch
    int scheduledRun = 0;        // a scan started by the scheduler is running
    bool updateNoticed = false;  // a database update was applied in this run
    bool isOnline = true;
    bool cancelRequested = false;

    // The Exit action's part of the state: the list texts go and
    // cancelRequested is set, which no scan reads. A running scan hears of
    // the Exit from MainWindow::exitRequested (engine::ScanModes notes that
    // it is to store nothing), and the program then ends at once.
    void prepareExit();
};

}  // namespace startup
