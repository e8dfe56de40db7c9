#pragma once
// norvaneserv.exe's work: hands a folder to the running scanner of this
// user and application folder, starting the scanner first when none runs.
// Every failure is reported (failure_report.h).
// Exit status: 0 handed over (or --help); 1 the scanner could not be
// reached; 2 a wrong call, a folder that does not exist or one the scanner
// refuses (nothing is started for the first two).

#include <string>
#include <vector>

// arguments: the command line without the program name, as bytes (a
// folder name need not be UTF-8 to exist): "--help" or "-h", or one
// folder, which may follow "--" (then any name is a folder). startWaitMs: how
// long a scanner it started is given to answer.
[[nodiscard]] int handOver(const std::vector<std::string>& arguments, int startWaitMs);
