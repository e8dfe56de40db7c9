#pragma once
// Running processes: which there are, which program files each has loaded,
// how busy each keeps the processor, and ending those that run a file.
//
// On Linux everything comes from /proc (NORVANE_PROC_ROOT names another
// folder laid out the same way for the listing, which is how tests give a
// fake one). Paths are Windows paths through the drive table
// (platform/files.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ScannedFile;

using ProcessId = std::uint32_t;

// The folder the process facts are read from: NORVANE_PROC_ROOT, else /proc.
std::filesystem::path procRoot();

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

// The identifiers of the running processes, in increasing order.
std::vector<ProcessId> EnumProcesses();

// The program files a process has loaded.
struct ProcessModules {
    // As Windows paths: the main module (the executable) first, then every
    // other file the process maps for execution, in mapping order, each once.
    std::vector<std::string> paths;
    // Set when the program's file was deleted (or replaced) after it
    // started: paths.front() is then the name the file had, and its bytes
    // are read here, through the process (/proc/PID/exe as a Windows path).
    std::string deletedImage;
};

// The modules of a process, at most maxModules in all. The kernel marks a
// deleted file by " (deleted)" after its name; a file whose real name ends
// so is told apart by its device and inode. Mappings of deleted libraries
// are passed over. Nullopt when the process cannot be read (gone, or
// another user's).
std::optional<ProcessModules> processModules(ProcessId id, std::size_t maxModules);

// The share of one processor that a process has used since it started, in
// percent (a busy process on two processors gives up to 200); nullopt when
// it cannot be read.
std::optional<double> processorUsePercent(ProcessId id);

// The memory a process has resident (its working set), in kilobytes;
// nullopt when it cannot be read.
std::optional<std::uint64_t> residentKilobytes(ProcessId id);

// ---------------------------------------------------------------------------
// Ending processes
// ---------------------------------------------------------------------------
//
// A process is ended only for the file it runs, never for its name: a
// program of the same name elsewhere, or one whose name merely ends the
// same, is not touched. Ending a process sends it SIGKILL. The scanner's own
// process and process 1 are never ended. A process's program can be read
// only when it is fully this user's (or the scanner runs as root), so
// another user's process is never ended unless root runs the scanner and it
// is the same file.

// Ends every process whose program is the very file at windowsPath: the
// same device and inode (for a Windows program under Wine, the file Wine
// was given). A link in the file's place names no program, so nothing is
// ended for it. The number ended.
int KillProcessesRunningFile(std::string_view windowsPath);
// The same for a file already opened: the file it is, whatever its path
// names now, also a running program's image that no name leads to any more
// (ScannedFile::processImage). Nothing is ended when no file is open.
int KillProcessesRunningFile(const ScannedFile& file);

}  // namespace platform
