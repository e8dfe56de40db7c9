/*
 * Runs a built tool from the folder named by NORVANE_APP_BIN in one of two ways. runTool builds a
 * shell command with every word single-quoted, feeds it /dev/null and sends standard output and
 * error to hidden files in the test's folder, runs it through std::system, then reads those files
 * back and removes them. runToolOnTerminal forks and execs the tool directly, with standard error
 * on the slave end of a pseudo-terminal, and reads the master end until it fails before it reaps
 * the child. In both, an exit code of -1 means the tool did not end with a normal exit.
 */
#include "support/tool_run.h"

#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

ToolRun runTool(const TempFolder& temp, const std::string& tool, const std::vector<std::string>& args,
                const std::vector<std::string>& runner)
{
    const char* appBin = std::getenv("NORVANE_APP_BIN");
    // EXPECT rather than ASSERT, so the run still goes ahead and its result shows what happened.
    EXPECT_NE(appBin, nullptr) << "run through ctest";
    std::string command;
    // Runner words come first, each one quoted; for example, runner {"env", "A=1"} gives "'env'
    // 'A=1' '<bin>/tool'".
    for (const std::string& word : runner)
        command += "'" + word + "' ";
    command += "'" + (fs::path(appBin ? appBin : "") / tool).string() + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    fs::path out = temp.path() / ".out", err = temp.path() / ".err";
    // Standard input comes from /dev/null, so the tool can never wait on the test's own input.
    command += " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
    ToolRun run;
    int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = contentOf(out);
    run.err = contentOf(err);
    // The folder ends up holding only what the tool itself wrote.
    fs::remove(out);
    fs::remove(err);
    return run;
}

TerminalRun runToolOnTerminal(const TempFolder& temp, const std::string& tool, const std::vector<std::string>& args)
{
    TerminalRun run;
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 200;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    const char* appBin = std::getenv("NORVANE_APP_BIN");
    EXPECT_NE(appBin, nullptr) << "run through ctest";
    const std::string program = (fs::path(appBin ? appBin : "") / tool).string();
    const fs::path out = temp.path() / ".out";
    // execv takes char* const[], hence the casts; the strings stay alive until exec, because the
    // child only reads them.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, a failure to open or redirect any descriptor ends it with 127 before the
        // tool runs.
        const int in = ::open("/dev/null", O_RDONLY);
        const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || file < 0 || ::dup2(in, 0) < 0 || ::dup2(file, 1) < 0 || ::dup2(slave, 2) < 0)
            ::_exit(127);
        ::close(master);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(slave);
    char buffer[4096];
    // The read fails (EIO) once the tool has closed its end.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        run.terminal.append(buffer, static_cast<std::size_t>(n));
    // Waiting comes only after the master is drained; a tool writing more than the terminal
    // buffers would otherwise block and never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = contentOf(out);
    return run;
}

}  // namespace testing_support
