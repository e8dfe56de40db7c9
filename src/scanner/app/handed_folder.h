#pragma once
// Whether the scanner can take a folder handed over on its socket as it
// is: the custom scan trims spaces, drops double quotes and scans the
// application folder for a path without a drive, so a name that would
// change on the way is refused rather than scanned as another folder.

#include "scanner/app/instance_protocol.h"

#include <optional>

namespace instance {

// Why the folder (UTF-8 bytes as they came) cannot be scanned as it is;
// nullopt when it can.
[[nodiscard]] std::optional<Failure> refuseHandedFolder(const QByteArray& folder);

}  // namespace instance
