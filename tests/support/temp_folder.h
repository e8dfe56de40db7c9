#pragma once
// A private temporary folder for one test, removed with everything in it,
// and a drive table that maps C: onto it for the test's duration.

#include "platform/files.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file (creating folders) under a relative POSIX path.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;

private:
    std::filesystem::path path_;
};

// Maps drive C: (and Z: to "/") onto a folder while it lives; the previous
// process-wide table comes back afterwards.
class DriveC {
public:
    explicit DriveC(const std::filesystem::path& root);
    ~DriveC();
    DriveC(const DriveC&) = delete;
    DriveC& operator=(const DriveC&) = delete;

private:
    platform::DriveTable previous_;
};

}  // namespace testing_support
