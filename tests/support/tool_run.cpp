#include "support/tool_run.h"

#include "support/file_contents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace testing_support {

ToolRun runTool(const TempFolder& temp, const std::string& tool, const std::vector<std::string>& args,
                const std::vector<std::string>& runner)
{
    const char* appBin = std::getenv("NORVANE_APP_BIN");
    EXPECT_NE(appBin, nullptr) << "run through ctest";
    std::string command;
    for (const std::string& word : runner)
        command += "'" + word + "' ";
    command += "'" + (fs::path(appBin ? appBin : "") / tool).string() + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    fs::path out = temp.path() / ".out", err = temp.path() / ".err";
    command += " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
    ToolRun run;
    int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = contentOf(out);
    run.err = contentOf(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

}  // namespace testing_support
