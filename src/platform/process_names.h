#pragma once
// The running processes with the program each runs, kept from one listing
// to the next: each process's name (platform/processes.h says what a
// process's name is), when it started, and the identity of its program
// file (platform/program_files.h).
//
// The process watch lists every process four times a second, and reading
// each process's "exe" link every time is most of its processor time. So a
// process is read when it first appears, on each of its next few listings
// (a forked child usually starts its own program a moment after it
// appears), and from then on every eighth listing, an eighth of the
// processes each time: a program that a process starts long after it
// appeared is seen within eight listings (two seconds of the watch). A
// process id the system gave to a new process is told apart by its /proc
// entry and read at once, start time included; a process without any
// program (a kernel thread) is read once. When a re-read finds the same
// program file, its link is not read again.

#include "platform/processes.h"
#include "platform/program_files.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// A running process and its program.
struct NamedProcess {
    ProcessId id = 0;
    std::string name;                // the program's file name (under Wine, of the program Wine was given)
    std::string linkName;            // the file name the exe link gives (under Wine, the loader's)
    std::string path;                // the program's POSIX path as the link reads (empty past 4,096 bytes)
    std::uint64_t startTime = 0;     // processStartTime (0 where it cannot be read)
    std::optional<FileKey> program;  // nullopt: the file cannot be reached (deleted name in a fake /proc)
};

class ProcessNames {
public:
    // Lists the running processes that can be read (not kernel threads,
    // nor another user's unless this one is root), by increasing id. Empty
    // when the process folder cannot be listed. The entries stay valid
    // until the next listing.
    const std::vector<const NamedProcess*>& list();

private:
    struct Known {
        ino_t entry = 0;           // the /proc entry the process was read for
        NamedProcess process;      // name empty: cannot be read
        unsigned listed = 0;       // how many listings have seen it
        unsigned lastListing = 0;  // the last listing that saw it
        bool noProgram = false;    // a kernel thread or an ended process: never read again
    };
    bool readNow(ProcessId id, const Known& known) const;
    void read(int folder, const std::string& entryName, Known& known) const;

    std::unordered_map<ProcessId, Known> known_;
    std::vector<const NamedProcess*> processes_;
    unsigned listings_ = 0;
};

}  // namespace platform
