#include "platform/process_names.h"

#include "platform/files.h"
#include "platform/posix/program_name.h"
#include "platform/regular_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>

namespace platform {

namespace {

// The first listings of a process, on each of which it is read.
constexpr unsigned kFreshListings = 5;
// Later, each process is read once in this many listings.
constexpr unsigned kReadEvery = 8;

constexpr std::size_t kMaxCommandNameBytes = 64;

std::optional<FileKey> programKeyAt(int folder, const std::string& entryName)
{
    struct stat st {};
    if (::fstatat(folder, (entryName + "/exe").c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_ctim.tv_sec),
                   static_cast<std::int64_t>(st.st_ctim.tv_nsec)};
}

// The kernel's short name of a process, for a program whose path is too
// long to read.
std::string commandName(ProcessId id)
{
    const RegularFileRead comm = readRegularFile(procRoot() / std::to_string(id) / "comm", kMaxCommandNameBytes);
    return comm.failure ? std::string{} : comm.bytes.substr(0, comm.bytes.find('\n'));
}

}  // namespace

bool ProcessNames::readNow(ProcessId id, const Known& known) const
{
    if (known.noProgram)
        return false;
    return known.listed <= kFreshListings || (listings_ + id) % kReadEvery == 0;
}

void ProcessNames::read(int folder, const std::string& entryName, Known& known) const
{
    NamedProcess& process = known.process;
    std::optional<FileKey> program = programKeyAt(folder, entryName);
    if (program && program == process.program && !process.name.empty())
        return;  // the same program as before
    if (known.listed == 1 || !program)
        process.startTime = processStartTime(process.id).value_or(0);
    int failure = 0;
    std::optional<posix::ProgramPath> link = posix::programOf(folder, entryName, &failure);
    process.program = program;
    if (link) {
        process.path = link->windowsPath ? link->path : toWindowsPath(link->path);
        const std::size_t slash = link->path.find_last_of(link->windowsPath ? "\\/" : "/");
        process.name = slash == std::string::npos ? link->path : link->path.substr(slash + 1);
        process.linkName = link->linkPath.substr(link->linkPath.find_last_of('/') + 1);
    } else if (program && failure == ENAMETOOLONG) {
        process.path.clear();
        process.name = commandName(process.id);
        process.linkName = process.name;
    } else {
        process.path.clear();
        process.name.clear();
        process.linkName.clear();
    }
    // No link at all: a kernel thread, or a process that has ended. Neither
    // ever runs a program.
    known.noProgram = process.name.empty() && failure == ENOENT;
}

const std::vector<const NamedProcess*>& ProcessNames::list()
{
    ++listings_;
    processes_.clear();
    DIR* folder = ::opendir(procRoot().c_str());
    if (!folder) {
        known_.clear();
        return processes_;
    }
    std::string entryName;
    while (const dirent* entry = ::readdir(folder)) {
        std::optional<ProcessId> id = posix::processIdOf(entry->d_name);
        if (!id)
            continue;
        Known& known = known_[*id];
        if (known.entry != entry->d_ino) {
            known = Known{};  // a new process, or an id given anew
            known.entry = entry->d_ino;
            known.process.id = *id;
        }
        known.lastListing = listings_;
        ++known.listed;
        if (readNow(*id, known)) {
            entryName = entry->d_name;
            read(::dirfd(folder), entryName, known);
        }
        if (!known.process.name.empty())
            processes_.push_back(&known.process);
    }
    ::closedir(folder);
    std::erase_if(known_, [this](const auto& item) { return item.second.lastListing != listings_; });
    // The kernel lists processes by increasing id; another folder need not.
    const auto byId = [](const NamedProcess* a, const NamedProcess* b) { return a->id < b->id; };
    if (!std::is_sorted(processes_.begin(), processes_.end(), byId))
        std::sort(processes_.begin(), processes_.end(), byId);
    return processes_;
}

}  // namespace platform
