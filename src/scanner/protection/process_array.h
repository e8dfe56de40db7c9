#pragma once
// The running programs as the process watch sees them: clsSysInfo's
// process array (rows from 1 to iProcessCount - 1, each an executable name
// and its working set in kilobytes) and IsApplicationRunning, which finds
// the program file of a running program by its name.

#include "platform/process_names.h"

#include <string>
#include <string_view>
#include <vector>

namespace protection {

class clsSysInfo {
public:
    // False when the running processes cannot be listed at all (no /proc).
    [[nodiscard]] bool Initialise();

    // Lists the running processes. A process that cannot be read (another
    // user's, one that ended meanwhile) gets no row.
    void LoadProcessArray();

    // Column 1 the executable name, column 2 the working set in kilobytes
    // (read when asked); empty for a row or column that does not exist.
    std::string sProcessInfo(int row, int column) const;

    // One above the last row number.
    int iProcessCount = 1;

private:
    platform::ProcessNames names_;
    std::vector<platform::NamedProcess> rows_;
};

// A running program's file, found by name.
struct RunningProgram {
    std::string path;   // the main module's full path; empty when none runs
    std::string image;  // where its bytes are read: path, or the process's own image when the file was deleted
};

// The first running program (lowest process id) whose file name is `name`,
// compared without regard to case; when none is, the first whose full path
// contains `name` without regard to case.
RunningProgram IsApplicationRunning(std::string_view name);

}  // namespace protection
