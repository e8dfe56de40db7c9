#pragma once
// The process scan: the program files loaded by every running process that
// the scanner may read, in process order, main module first.

#include "platform/processes.h"
#include "scanner/engine/scan_loop.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// How many modules a process contributes at most: its main module and 49
// more, as the 50-handle buffer of the listing holds.
inline constexpr std::size_t kModulesPerProcess = 50;

// The main module of each listed process, for the processor-use figure.
using MainModules = std::vector<std::pair<platform::ProcessId, std::string>>;

// Clears list and fills it with the module paths of every readable process;
// the same path appears once for every process that has it loaded.
// readPaths, when given, gets one item per entry: where the entry's bytes
// are read when its file was deleted after the program started (empty for
// every other entry).
MainModules ListProcessModules(std::vector<std::string>& list, std::vector<std::string>* readPaths = nullptr);

// The processor-use text of a lookup item: the processor use of the
// processes whose main module is the entry (lifetime average, in percent of
// one processor, summed), halved and written with two decimals ("0.00" for
// a library or a program no longer running).
std::string cpuuse(const MainModules& processes, std::string_view entry);

class ProcessScan {
public:
    ProcessScan(ScanLoop& loop, ScanView& view);

    // Lists the modules and scans them ("Start Security Check").
    void startsecuritycheck();

    // The entries of the last scan.
    std::vector<std::string> List4;

private:
    ScanLoop& loop_;
    ScanView& view_;
    MainModules processes_;
    std::vector<std::string> readPaths_;  // beside List4
};

}  // namespace engine
