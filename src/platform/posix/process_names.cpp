#include "platform/process_names.h"

#include "platform/posix/program_name.h"

#include <dirent.h>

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
    std::unordered_map<ProcessId, Known> seen;
    seen.reserve(known_.size() + 16);
    std::string entryName;
    while (const dirent* entry = ::readdir(folder)) {
        std::optional<ProcessId> id = posix::processIdOf(entry->d_name);
        if (!id)
            continue;
        Known known;
        if (auto old = known_.find(*id); old != known_.end() && old->second.entry == entry->d_ino)
            known = std::move(old->second);
        known.entry = entry->d_ino;
        ++known.listed;
        if (readNow(*id, known)) {
            entryName = entry->d_name;
            known.name = posix::programNameOf(::dirfd(folder), entryName).value_or(std::string{});
        }
        if (!known.name.empty())
            processes_.push_back({*id, known.name});
        seen.emplace(*id, std::move(known));
    }
    ::closedir(folder);
    known_ = std::move(seen);
    // The kernel lists processes by increasing id; another folder need not.
    const auto byId = [](const NamedProcess& a, const NamedProcess& b) { return a.id < b.id; };
    if (!std::is_sorted(processes_.begin(), processes_.end(), byId))
        std::sort(processes_.begin(), processes_.end(), byId);
    return processes_;
}

}  // namespace platform
