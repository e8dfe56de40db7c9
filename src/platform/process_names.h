#pragma once
// The executable names of the running processes, kept from one listing to
// the next (platform/processes.h says what a process's name is).
//
// The process watch lists every process four times a second, and reading
// each process's "exe" link every time is most of its processor time. So a
// link is read when its process first appears, on each of its next few
// listings (a forked child usually starts its own program a moment after
// it appears), and from then on every eighth listing, an eighth of the
// processes each time: a program that a process starts long after it
// appeared is named within eight listings (two seconds of the watch). A
// process id the system gave to a new process is told apart by its /proc
// entry, and read anew; a process without any program (a kernel thread)
// is read once.

#include "platform/processes.h"

#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// A running process and its executable name.
struct NamedProcess {
    ProcessId id;
    std::string name;
};

class ProcessNames {
public:
    // Lists the running processes: the names of those that can be read
    // (not a kernel thread's, nor another user's), by increasing id. Empty
    // when the process folder cannot be listed.
    const std::vector<NamedProcess>& list();

private:
    struct Known {
        ino_t entry = 0;           // the /proc entry the name was read for
        std::string name;          // empty: cannot be read
        unsigned listed = 0;       // how many listings have seen it
        unsigned lastListing = 0;  // the last listing that saw it
        bool noProgram = false;    // a kernel thread or an ended process: never read again
    };
    bool readNow(ProcessId id, const Known& known) const;

    std::unordered_map<ProcessId, Known> known_;
    std::vector<NamedProcess> processes_;
    unsigned listings_ = 0;
};

}  // namespace platform
