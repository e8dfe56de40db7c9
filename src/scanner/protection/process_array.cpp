#include "scanner/protection/process_array.h"

#include "platform/text.h"

#include <filesystem>
#include <system_error>

namespace protection {

namespace {

std::string_view fileNameOf(std::string_view windowsPath)
{
    const std::size_t slash = windowsPath.find_last_of('\\');
    return slash == std::string_view::npos ? windowsPath : windowsPath.substr(slash + 1);
}

RunningProgram runningProgram(const platform::ProcessModules& modules)
{
    const std::string& path = modules.paths.front();
    return {path, modules.deletedImage.empty() ? path : modules.deletedImage};
}

}  // namespace

bool clsSysInfo::Initialise()
{
    std::error_code ec;
    return std::filesystem::is_directory(platform::procRoot(), ec);
}

void clsSysInfo::LoadProcessArray()
{
    rows_ = names_.list();
    iProcessCount = static_cast<int>(rows_.size()) + 1;
}

std::string clsSysInfo::sProcessInfo(int row, int column) const
{
    if (row < 1 || row >= iProcessCount)
        return {};
    const platform::NamedProcess& entry = rows_[static_cast<std::size_t>(row - 1)];
    if (column == 1)
        return entry.name;
    if (column == 2) {
        std::optional<std::uint64_t> kilobytes = platform::residentKilobytes(entry.id);
        return kilobytes ? std::to_string(*kilobytes) : std::string{};
    }
    return {};
}

RunningProgram IsApplicationRunning(std::string_view name)
{
    if (name.empty())
        return {};
    // A name is looked for as the file name first: a path that merely
    // contains it ("sh" in a folder named "shared") names another program,
    // whose digest would let the named one pass.
    std::optional<RunningProgram> containing;
    const std::string upperName = platform::upperCase(name);
    for (platform::ProcessId id : platform::EnumProcesses()) {
        std::optional<platform::ProcessModules> modules = platform::mainModule(id);
        if (!modules || modules->paths.empty())
            continue;
        const std::string& path = modules->paths.front();
        if (platform::equalsIgnoringCase(fileNameOf(path), name))
            return runningProgram(*modules);
        if (!containing && platform::upperCase(path).find(upperName) != std::string::npos)
            containing = runningProgram(*modules);
    }
    return containing.value_or(RunningProgram{});
}

}  // namespace protection
