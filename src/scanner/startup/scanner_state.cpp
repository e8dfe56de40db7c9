/*
 * Drops both signature list texts and sets cancelRequested, the Exit action's share of the state.
 */
#include "scanner/startup/scanner_state.h"

namespace startup {

void ScannerState::prepareExit()
{
    lists.cleanSigs.clear();
    lists.threatSigs.clear();
    cancelRequested = true;
}

}  // namespace startup
