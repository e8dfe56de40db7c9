#include "support/window_test_main.h"

namespace testing_support {

WindowTestEnvironment::WindowTestEnvironment()
    : platform_("QT_QPA_PLATFORM", "offscreen"), config_("XDG_CONFIG_HOME", (home_.path() / "config").string()),
      cache_("XDG_CACHE_HOME", (home_.path() / "cache").string()),
      data_("XDG_DATA_HOME", (home_.path() / "data").string()),
      runtime_("XDG_RUNTIME_DIR", (home_.path() / "runtime").string()),
      session_("NORVANE_SESSION_DRY_RUN", (home_.path() / "session-requests.txt").string())
{
    std::filesystem::create_directories(home_.path() / "runtime");
    std::filesystem::permissions(home_.path() / "runtime", std::filesystem::perms::owner_all);
}

}  // namespace testing_support
