#pragma once
// Runs one of the built command-line tools and keeps what it printed.

#include "support/temp_folder.h"

#include <string>
#include <vector>

namespace testing_support {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool of the application folder with arguments that are paths of
// the test's own folder or fixed words (single-quoted, so they must hold
// no single quote); its output is caught in files of that folder.
// runner: words put before the tool, such as a command that runs it as
// another user.
ToolRun runTool(const TempFolder& temp, const std::string& tool, const std::vector<std::string>& args,
                const std::vector<std::string>& runner = {});

// A run whose standard error was a terminal.
struct TerminalRun {
    int exitCode = -1;
    std::string terminal;  // what standard error, a terminal, received
    std::string out;       // standard output, a file
};

// Runs the tool with standard error on a pseudo-terminal 200 columns wide.
TerminalRun runToolOnTerminal(const TempFolder& temp, const std::string& tool, const std::vector<std::string>& args);

}  // namespace testing_support
