#pragma once
// The running programs as the process watch sees them: clsSysInfo's
// process array (rows from 1 to iProcessCount - 1, each an executable name
// and its working set in kilobytes), with each row's process and program
// file as the watch judges them.

#include "platform/process_names.h"

#include <string>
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

    // The process of a row that exists, as listed.
    const platform::NamedProcess& process(int row) const { return *rows_[static_cast<std::size_t>(row - 1)]; }

    // One above the last row number.
    int iProcessCount = 1;

private:
    platform::ProcessNames names_;
    std::vector<const platform::NamedProcess*> rows_;
};

}  // namespace protection
