#pragma once
// A temporary application folder on drive C:, a registry store and a user
// configuration folder of the test's own, for the threat-response tests.
//
// Threat files that go through the termination passes are named
// "nvtest-...": the passes end processes of that name only, and no test
// starts one (the tests' own running threats get names with their process
// id, support/child_process.h).

#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

class ResponseTest : public ::testing::Test {
protected:
    ResponseTest() { std::filesystem::create_directories(temp_.path() / "app"); }

    std::filesystem::path app() const { return temp_.path() / "app"; }
    // A file on drive C: with its Windows path.
    std::string threat(const std::string& relative, const std::string& content = "threat bytes") const
    {
        temp_.write(relative, content);
        std::string path = "C:\\" + relative;
        for (char& c : path) {
            if (c == '/')
                c = '\\';
        }
        return path;
    }
    std::filesystem::path posix(const std::string& relative) const { return temp_.path() / relative; }

    TempFolder temp_;
    DriveC drive_{temp_.path()};
    TempRegistry registry_;
    ScopedEnvironment appDir_{"NORVANE_APP_DIR", (temp_.path() / "app").string()};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    const std::string appFolder_ = "C:\\app";
};

}  // namespace testing_support
