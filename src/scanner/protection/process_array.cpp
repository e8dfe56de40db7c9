/*
 * Snapshots the running processes on each load and answers 1-based row and column queries from
 * that snapshot; a row's resident size is read from the process only when column 2 is asked.
 */
#include "scanner/protection/process_array.h"

#include <filesystem>
#include <system_error>

namespace protection {

bool clsSysInfo::Initialise()
{
    std::error_code ec;
    return std::filesystem::is_directory(platform::procRoot(), ec);
}

void clsSysInfo::LoadProcessArray()
{
    rows_ = names_.list();
    // An empty list gives 1, so the 1-based row loops run zero times.
    iProcessCount = static_cast<int>(rows_.size()) + 1;
}

std::string clsSysInfo::sProcessInfo(int row, int column) const
{
    if (row < 1 || row >= iProcessCount)
        return {};
    const platform::NamedProcess& entry = process(row);
    if (column == 1)
        return entry.name;
    if (column == 2) {
        std::optional<std::uint64_t> kilobytes = platform::residentKilobytes(entry.id);
        return kilobytes ? std::to_string(*kilobytes) : std::string{};
    }
    return {};
}

}  // namespace protection
