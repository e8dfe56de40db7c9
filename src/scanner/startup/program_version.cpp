/*
 * Returns the version text fixed at build time by the NORVANE_PROGRAM_VERSION macro.
 */
#include "scanner/startup/program_version.h"

namespace startup {

std::string programVersion()
{
    return NORVANE_PROGRAM_VERSION;
}

}  // namespace startup
