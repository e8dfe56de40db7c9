/*
 * Gives the vendor host from a non-empty environment variable, else the build-time default.
 */
#include "platform/vendor_host.h"

#include <cstdlib>

namespace platform {

std::string vendorHost()
{
    const char* host = std::getenv("NORVANE_VENDOR_HOST");
    return (host && *host) ? host : NORVANE_BUILD_VENDOR_HOST;
}

}  // namespace platform
