#pragma once
// The vendor web server this build talks to.

#include <string>

namespace platform {

// Its host, with a port when it has one: NORVANE_VENDOR_HOST from the
// environment when set, else the host the build was configured with.
std::string vendorHost();

}  // namespace platform
