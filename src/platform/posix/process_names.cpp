#include "platform/process_names.h"

#include "platform/posix/program_name.h"

#include <dirent.h>

#include <cerrno>

#include <algorithm>

namespace platform {

namespace {

// The first listings of a process, on each of which its link is read.
constexpr unsigned kFreshListings = 5;
// Later, each link is read once in this many listings.
constexpr unsigned kReadEvery = 8;

}  // namespace

bool ProcessNames::readNow(ProcessId id, const Known& known) const
{
    if (known.noProgram)
        return false;
    return known.listed <= kFreshListings || (listings_ + id) % kReadEvery == 0;
}

const std::vector<NamedProcess>& ProcessNames::list()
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
        }
        known.lastListing = listings_;
        ++known.listed;
        if (readNow(*id, known)) {
            entryName = entry->d_name;
            int failure = 0;
            known.name = posix::programNameOf(::dirfd(folder), entryName, &failure).value_or(std::string{});
            // No link at all: a kernel thread, or a process that has ended.
            // Neither ever runs a program.
            known.noProgram = known.name.empty() && failure == ENOENT;
        }
        if (!known.name.empty())
            processes_.push_back({*id, known.name});
    }
    ::closedir(folder);
    std::erase_if(known_, [this](const auto& item) { return item.second.lastListing != listings_; });
    // The kernel lists processes by increasing id; another folder need not.
    const auto byId = [](const NamedProcess& a, const NamedProcess& b) { return a.id < b.id; };
    if (!std::is_sorted(processes_.begin(), processes_.end(), byId))
        std::sort(processes_.begin(), processes_.end(), byId);
    return processes_;
}

}  // namespace platform
