#pragma once
// Running processes: listing them and their modules, and ending them.

#include <cstdint>
#include <string_view>

namespace platform {

// ---- Ending processes ------------------------------------------------------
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

}  // namespace platform
