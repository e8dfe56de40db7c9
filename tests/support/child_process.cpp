/*
 * Starts and watches disposable child processes for tests, and names them so no other process
 * shares the name. The constructor copies /bin/sleep to the given path, can append a mark to the
 * copy, spawns it and waits until its command line can be read. running polls without blocking and
 * reaps the child once it has ended. survives and endedByKill build on running. The destructor
 * kills and reaps any child that has not been reaped.
 */
#include "support/child_process.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

extern char** environ;

namespace testing_support {

std::string uniqueProgramName(const std::string& stem)
{
    // With process id 4321 and stem "miner" the name is "nvt4321miner".
    return "nvt" + std::to_string(::getpid()) + stem;
}

ChildProcess::ChildProcess(const fs::path& program, const std::string& argv0, const std::string& mark)
{
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    if (!mark.empty())
        std::ofstream(program, std::ios::binary | std::ios::app) << mark;
    // The copy must be executable for posix_spawn to run it.
    fs::permissions(program, fs::perms::owner_all);
    std::string first = argv0.empty() ? program.string() : argv0;
    std::string seconds = "60";
    // sleep is told to wait 60 seconds, long enough to outlast any test.
    char* argv[] = {first.data(), seconds.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + program.string());
    // posix_spawn returns once the exec has begun; the command line is set
    // a moment later.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits up to five seconds for /proc to show a non-empty command line, so callers that look up
    // processes by command line find this one.
    while (std::ifstream("/proc/" + std::to_string(pid_) + "/cmdline").peek() == EOF
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ChildProcess::~ChildProcess()
{
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
}

bool ChildProcess::running()
{
    if (reaped_)
        return false;
    // WNOHANG returns 0 while the child runs and its pid once it has ended; only then is it marked
    // reaped, and an error counts as neither running nor reaped.
    pid_t done = ::waitpid(pid_, &status_, WNOHANG);
    reaped_ = done == pid_;
    return done == 0;
}

bool ChildProcess::survives()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return running();
}

bool ChildProcess::endedByKill()
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // status_ is the one filled in by the waitpid that reaped the child, so the signal test reads
    // how it ended.
    return reaped_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
}

}  // namespace testing_support
