#pragma once
// A program the test starts itself, standing in for a running threat: a
// copy of sleep under a name of the test's choosing. Only the test's own
// children are ever signalled; the child still running at the end is ended
// and reaped.

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace testing_support {

// Names no other process on the machine bears: the test's process id in it.
std::string uniqueProgramName(const std::string& stem);

class ChildProcess {
public:
    // Copies sleep to `program` (creating folders) and starts it, with
    // argv[0] as given (the program's path when empty). A mark is appended
    // to the copy, so that its digest is its own: no other program on the
    // machine has it.
    explicit ChildProcess(const std::filesystem::path& program, const std::string& argv0 = {},
                          const std::string& mark = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // True once the child has ended by SIGKILL, waiting up to five seconds.
    bool endedByKill();
    // True while it runs.
    bool running();
    // True when it still runs a moment from now: a kill already sent to it
    // has had time to end it, so a bystander checked this way was not
    // signalled.
    bool survives();

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace testing_support
