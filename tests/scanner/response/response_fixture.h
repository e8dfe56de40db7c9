#pragma once
// A temporary application folder on drive C:, a registry store and a user
// configuration folder of the test's own, for the threat-response tests.
//
// Threat files are named "nvtest-...". Only the processes running a threat
// file itself are ended; the tests' own running threats get names with
// their process id (support/child_process.h).

#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/temp_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

    // A threat found in a group folder, "shared/sub/NAME", and the victim's
    // files: "home/.bashrc" and "home/NAME", read-only so that an attribute
    // reset shows. Its Windows path.
    std::string sharedThreat(const std::string& name) const
    {
        for (const char* folder : {"shared", "shared.old", "home"})
            std::filesystem::remove_all(posix(folder));
        temp_.write("home/.bashrc", kVictimBytes);
        temp_.write("home/" + name, kVictimBytes);
        std::filesystem::permissions(posix("home/.bashrc"), std::filesystem::perms(0444));
        std::filesystem::permissions(posix("home/" + name), std::filesystem::perms(0444));
        return threat("shared/sub/" + name);
    }
    void expectVictimUntouched(const std::string& name) const
    {
        for (const std::string& file : {std::string(".bashrc"), name}) {
            std::ifstream in(posix("home/" + file), std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(content, kVictimBytes) << file;
            EXPECT_EQ(std::filesystem::status(posix("home/" + file)).permissions(), std::filesystem::perms(0444))
                << file;
        }
    }
    // What someone who may write to the group folder does after the scan.
    struct Planting {
        const char* what;
        std::function<void(const ResponseTest& test, const std::string& name)> plant;
        bool folderIsLink;  // C:\shared\sub is the link, else the threat's own path
    };
    static const std::vector<Planting>& plantings()
    {
        namespace fs = std::filesystem;
        static const std::vector<Planting> all{
            {"the threat file is now a link to the victim's start-up file",
             [](const ResponseTest& test, const std::string& name) {
                 fs::remove(test.posix("shared/sub/" + name));
                 fs::create_symlink(test.posix("home/.bashrc"), test.posix("shared/sub/" + name));
             },
             false},
            {"the threat's folder is now a link to the victim's folder",
             [](const ResponseTest& test, const std::string&) {
                 fs::rename(test.posix("shared/sub"), test.posix("shared/sub.old"));
                 fs::create_directory_symlink(test.posix("home"), test.posix("shared/sub"));
             },
             true},
        };
        return all;
    }
    static constexpr const char* kVictimBytes = "victim's own bytes";

    TempFolder temp_;
    DriveC drive_{temp_.path()};
    TempRegistry registry_;
    ScopedEnvironment appDir_{"NORVANE_APP_DIR", (temp_.path() / "app").string()};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", (temp_.path() / "config").string()};
    const std::string appFolder_ = "C:\\app";
};

}  // namespace testing_support
