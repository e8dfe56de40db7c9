#pragma once
// The process's peak resident size, for the benchmarks that report memory.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// Forgets the peak resident size so far: what follows is measured alone.
inline void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident size since the last reset, in MiB; -1 when unknown.
inline double peakRssMb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + std::strlen("VmHWM:"), nullptr) / 1024.0;
    }
    return -1;
}

}  // namespace bench
