#pragma once
// The file an interpreter or loader runs: when a process's program is the
// dynamic loader, a shell, python3, perl or a Wine loader, the program the
// user meant is a file its command line names, and the watch judges that
// file too. The file is found as the process would find it: a relative name
// through the process's working folder, a Windows path through the Wine
// prefix of the process (WINEPREFIX in its environment, else ~/.wine) and
// its dosdevices links. A name on the command line only says where to look;
// the file found there is judged by its content like any other.

#include "platform/processes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protection {

struct InterpretedFile {
    std::string reachPath;  // POSIX path through which the process reaches the file
    std::string shownPath;  // its Windows path, for the user
    std::string name;       // its file name
};

// The interpreters and loaders whose command line names the file they run,
// by the file name of their program.
enum class Interpreter { None, Loader, Shell, Python, Perl, Wine };
Interpreter interpreterNamed(std::string_view programFileName);

// The word of a command line that names the file the interpreter runs;
// nullopt when it runs none (a command given with -c or -e, a module).
std::optional<std::string> interpretedArgument(Interpreter interpreter, const std::vector<std::string>& arguments);

// The file a process of that interpreter runs; nullopt when it runs none or
// the name leads nowhere.
std::optional<InterpretedFile> interpretedFile(platform::ProcessId id, Interpreter interpreter);

}  // namespace protection
