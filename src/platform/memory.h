#pragma once
// The machine's memory, as GlobalMemoryStatusEx reports it.

#include <cstdint>

namespace platform {

// The bytes of physical memory; 0 when the system does not tell.
std::uint64_t physicalMemoryBytes();

}  // namespace platform
