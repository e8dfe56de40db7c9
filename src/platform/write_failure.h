#pragma once
// A write that did not happen, for the messages that tell the user: what it
// was for (a file, or a registry value) and why, as the system words it.

#include <string>

namespace platform {

struct WriteFailure {
    std::string target;  // "C:\app\threatlog.sig", "HKEY_LOCAL_MACHINE\...\threatfound"
    std::string reason;  // "Not a directory", "access denied"

    // "C:\app\threatlog.sig could not be written: Not a directory."
    std::string text() const { return target + " could not be written: " + reason + "."; }
};

}  // namespace platform
