#include "support/window_test_main.h"

#include <cstdlib>

namespace testing_support {

namespace {

// Offscreen, unless the run names another platform (a test of what only a
// real X server shows runs on a virtual one).
std::string windowTestPlatform()
{
    const char* platform = std::getenv("NORVANE_WINDOW_TEST_PLATFORM");
    return platform && *platform ? platform : "offscreen";
}

}  // namespace

WindowTestEnvironment::WindowTestEnvironment()
    : platform_("QT_QPA_PLATFORM", windowTestPlatform()),
      config_("XDG_CONFIG_HOME", (home_.path() / "config").string()),
      cache_("XDG_CACHE_HOME", (home_.path() / "cache").string()),
      data_("XDG_DATA_HOME", (home_.path() / "data").string()),
      runtime_("XDG_RUNTIME_DIR", (home_.path() / "runtime").string()),
      session_("NORVANE_SESSION_DRY_RUN", (home_.path() / "session-requests.txt").string())
{
    std::filesystem::create_directories(home_.path() / "runtime");
    std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all);
}

}  // namespace testing_support
