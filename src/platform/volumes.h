#pragma once
// Volume information of a drive, as GetVolumeInformationA reports it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The serial number of the volume holding a drive root ("C:\"); nullopt
// when it cannot be read.
std::optional<std::uint32_t> GetVolumeSerialNumber(std::string_view rootPathName);

}  // namespace platform
