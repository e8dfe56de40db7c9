#pragma once
// Running processes: which there are, which program files each has loaded,
// and how busy each keeps the processor.
//
// On Linux everything comes from /proc (NORVANE_PROC_ROOT names another
// folder laid out the same way, which is how tests give a fake one).
// Paths are Windows paths through the drive table (platform/files.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using ProcessId = std::uint32_t;

// The folder the process facts are read from: NORVANE_PROC_ROOT, else /proc.
std::filesystem::path procRoot();

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

// The identifiers of the running processes, in increasing order.
std::vector<ProcessId> EnumProcesses();

// The program files a process has loaded, as Windows paths: its main module
// (the executable) first, then every other file it maps for execution, in
// mapping order, each once; at most maxModules in all. Mappings of deleted
// files are passed over. Nullopt when the process cannot be read (gone, or
// another user's).
std::optional<std::vector<std::string>> processModules(ProcessId id, std::size_t maxModules);

// The share of one processor that a process has used since it started, in
// percent (a busy process on two processors gives up to 200); nullopt when
// it cannot be read.
std::optional<double> processorUsePercent(ProcessId id);

}  // namespace platform
