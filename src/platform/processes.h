#pragma once
// Running processes: which there are, which program files each has loaded,
// how busy each keeps the processor, and ending them.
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

// The executable name of a process, as "Ending processes" below names
// processes; nullopt when it cannot be read (gone, a kernel thread, or
// another user's). One link read, and the command line under Wine.
std::optional<std::string> executableName(ProcessId id);

// The program file of a process (its main module) alone, as processModules
// gives it but without reading the mappings; under Wine the Windows
// program Wine was given. Nullopt when the process cannot be read.
std::optional<ProcessModules> mainModule(ProcessId id);

// The memory a process has resident (its working set), in kilobytes;
// nullopt when it cannot be read.
std::optional<std::uint64_t> residentKilobytes(ProcessId id);

// ---------------------------------------------------------------------------
// Ending processes
// ---------------------------------------------------------------------------
//
// A process's executable name is the file name of its program
// (/proc/PID/exe); for a Windows program running under Wine it is that
// program's file name. Names are compared whole and without regard to
// (ASCII) case. Ending a process sends it SIGKILL. The scanner's own process
// and process 1 are never ended, and a process this user may not signal is
// passed over.

// Ends every process whose executable name is `name`; the number ended.
int KillProcessesEndingWith(std::string_view name);
// The id of the first process (lowest id) whose main module is `name`; 0
// when none runs.
std::uint32_t FindProcessIdByModuleName(std::string_view name);
// Ends the first process whose main module is `name`; false when none was ended.
bool KillProcessNamed(std::string_view name);
// The id of the first process whose executable name is `name`; 0 when none.
std::uint32_t FindProcessIdByName(std::string_view name);
// Ends the process with that id; false when there is none, it may not be
// signalled, or it is the scanner itself or process 1.
[[nodiscard]] bool KillProcessId(std::uint32_t id);
// Ends every process whose program is the very file at windowsPath: the
// same device and inode (for a Windows program under Wine, the file Wine
// was given). Another program of the same name elsewhere is not touched,
// and a link in the file's place names no program, so nothing is ended
// for it. The number ended.
int KillProcessesRunningFile(std::string_view windowsPath);

}  // namespace platform
