#pragma once
// The program version as the windows show it: major, ".", minor, ".", revision.

#include <string>

namespace startup {

std::string programVersion();

}  // namespace startup
