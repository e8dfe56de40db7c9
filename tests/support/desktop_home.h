#pragma once
// A home folder of the test's own while it lives: HOME and the XDG
// configuration and data folders point into a temporary folder, and the
// system's configuration folders (XDG_CONFIG_DIRS) at an empty one, so
// that autostart entries and file-manager actions are written and read
// there, never in the user's own.

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

#include <filesystem>

namespace testing_support {

class DesktopHome {
public:
    DesktopHome()
        : home_("HOME", (temp_.path() / "home").string()),
          config_("XDG_CONFIG_HOME", (temp_.path() / "home" / ".config").string()),
          data_("XDG_DATA_HOME", (temp_.path() / "home" / ".local" / "share").string()),
          system_("XDG_CONFIG_DIRS", (temp_.path() / "etc" / "xdg").string())
    {
        std::filesystem::create_directories(temp_.path() / "home");
    }

    const std::filesystem::path& root() const { return temp_.path(); }
    std::filesystem::path home() const { return temp_.path() / "home"; }
    std::filesystem::path config() const { return home() / ".config"; }
    std::filesystem::path data() const { return home() / ".local" / "share"; }
    // Where the system's default configuration files go (XDG_CONFIG_DIRS).
    std::filesystem::path systemConfig() const { return temp_.path() / "etc" / "xdg"; }

private:
    TempFolder temp_;
    ScopedEnvironment home_;
    ScopedEnvironment config_;
    ScopedEnvironment data_;
    ScopedEnvironment system_;
};

}  // namespace testing_support
